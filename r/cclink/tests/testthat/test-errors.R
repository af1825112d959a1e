refusal <- function(expr) {
  condition <- tryCatch(expr, cclink_error = function(e) e)
  expect_s3_class(condition, "cclink_error")
  condition
}

test_that("a fault of a table names its data frame, row, id and column", {
  bad <- exact_from
  bad$b[1] <- NA
  e <- refusal(link(bad, exact_to, anchors = exact_pairs))
  expect_identical(list(e$data, e$row, e$id, e$column), list("bad", 1, "F1", "b"))
  expect_identical(conditionMessage(e),
                   "data frame `bad`, row 1 (id F1), column b: item F1: model 3PL needs a number in cell b")

  bad <- exact_from
  bad$b <- as.character(bad$b)
  bad$b[6] <- "0,3"
  e <- refusal(link(bad, exact_to, anchors = exact_pairs))
  expect_identical(list(e$row, e$id, e$column), list(6, "F6", "b"))
  expect_match(conditionMessage(e), "cell b holds '0,3', which is not a finite number", fixed = TRUE)

  # Ids from row names: the fault names the row's id.
  rows <- `rownames<-`(exact_from[-1], exact_from$item)
  rows$model[2] <- "GRX"
  e <- refusal(link(rows, exact_to, anchors = exact_pairs))
  expect_identical(list(e$data, e$row, e$id, e$column), list("rows", 2, "F2", "model"))

  e <- refusal(link(exact_from[-1], exact_to))
  expect_identical(e$column, "item")
  expect_match(conditionMessage(e), "no column item and no row names")

  # A column no layout has is refused at the header with the nearest name.
  guessed <- exact_from
  names(guessed)[names(guessed) == "c"] <- "guess"
  e <- refusal(link(guessed, exact_to, anchors = exact_pairs))
  expect_identical(list(e$data, e$row, e$column), list("guessed", NA_integer_, "guess"))
  expect_match(conditionMessage(e),
               "^data frame `guessed`, header, column guess: unknown column 'guess'; did you mean 'g'\\?")
})

test_that("a fault of an argument names the argument, and of a pair its element", {
  cases <- list(
    list(call = quote(link(exact_from, exact_to, anchors = exact_pairs, points = 1)),
         argument = "points", message = "link(): argument points: points must be 2 to 1001"),
    list(call = quote(link(exact_from, exact_to, anchors = exact_pairs, method = "XX")),
         argument = "method", message = "link(): argument method: unknown method 'XX'; allowed: SL, HB"),
    list(call = quote(link(exact_from, exact_to, anchors = exact_pairs, symmetric = "yes")),
         argument = "symmetric", message = "link(): argument symmetric: symmetric must be true or false"),
    list(call = quote(link(exact_from, exact_to, anchors = exact_pairs, range = c(2, -2))),
         argument = "range", message = "link(): argument range: range must be [low, high] with low below high"),
    list(call = quote(link(exact_from, exact_to, anchors = exact_pairs, weights = "quadrature", points = 500)),
         argument = "points", message = "link(): argument points: quadrature takes at most 200 points"),
    list(call = quote(link(exact_from, exact_to, anchors = exact_pairs, symmetric = TRUE,
                           from_scale = list(weight = "normal"))),
         argument = "from_scale$weight",
         message = paste0("link(): argument from_scale$weight: unknown key 'weight' in [link.from_scale]; ",
                          "did you mean 'weights'? allowed: weights, points, range, mean, sd")),
    list(call = quote(link(exact_from, exact_to, anchors = exact_pairs, start = c(0, 1))),
         argument = "start", message = "link(): argument start: start must be [A, K] with A above 0"),
    list(call = quote(link(exact_from, exact_to, anchors = exact_pairs, D = 0)),
         argument = "D", message = "link(): argument D: D must be above 0 (1.7, 1.702 or 1 as a rule)"),
    list(call = quote(link(exact_from, exact_to, anchors = exact_pairs, D = c(from = 1, other = 1))),
         argument = "D", message = "argument D: the names are from and to, not other"),
    list(call = quote(link(exact_from, exact_to, anchors = exact_pairs, mean = NA)),
         argument = "mean", message = "argument mean holds NA: give a value")
  )
  for (case in cases) {
    e <- refusal(eval(case$call))
    expect_identical(e$argument, case$argument, info = case$message)
    expect_identical(conditionMessage(e), case$message)
  }
  e <- refusal(link(form_x, form_y, D = 1.7, exclude = c("Q09", "Z99")))
  expect_identical(list(e$argument, e$row), list("exclude", 2L))
  expect_match(conditionMessage(e), "^link\\(\\): argument exclude, element 2 \\(Z99\\): exclude names Z99")
  e <- refusal(link(exact_from, exact_to, anchors = c("F1", "T9")))
  expect_identical(list(e$argument, e$row), list("anchors", 1L))
  expect_identical(conditionMessage(e), paste0("link(): argument anchors, element 1 (F1): anchor F1 is not in ",
                                               "the TO table data frame `exact_to`"))
  e <- refusal(link(exact_from, exact_to, anchors = data.frame(from = c("F1", "F1"), to = c("T1", "T2"))))
  expect_identical(list(e$row, e$column), list(2, "from"))
  expect_match(conditionMessage(e), "FROM item F1 is paired twice", fixed = TRUE)
})

test_that("a link file's own faults keep its file, line and column", {
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  file.copy(file.path(mixed_dir, c("form_x.csv", "form_y.csv")), dir)
  path <- file.path(dir, "link.toml")
  writeLines(c("[from]", "items = \"form_x.csv\"", "[to]", "items = \"form_y.csv\"", "[link]", "symetric = true"),
             path)
  e <- refusal(link_file(path))
  expect_identical(list(e$file, e$line, e$column), list(path, 6, 1))
  expect_match(conditionMessage(e), "link.toml:6:1: unknown key 'symetric' in [link]; did you mean 'symmetric'?",
               fixed = TRUE)
  e <- refusal(link_file(file.path(dir, "none.toml")))
  expect_identical(e$status, "input")
})

test_that("a link with no stationary point is an error, and the equating's faults name their argument", {
  e <- refusal(link(data.frame(item = c("I1", "I2"), model = "2PL", a = c(1.3, 0.9), b = c(0.2, 0.1)),
                    data.frame(item = c("I1", "I2"), model = "2PL", a = c(1, 1.2), b = c(0, 0.5)),
                    weights = data.frame(theta = c(0, 1), weight = c(1, 0))))
  expect_identical(e$status, "failed")
  expect_match(conditionMessage(e), "^the link failed: ")
  # Its record says why there is no A and K.
  record <- jsonlite::fromJSON(e$json, simplifyVector = FALSE)
  expect_identical(paste("the link failed:", record$summary$whyNot), conditionMessage(e))
  expect_match(e$report, "Summary: what to use", fixed = TRUE)
  x <- suppressWarnings(link(exact_from, exact_to, anchors = exact_pairs))
  e <- refusal(equate(x, synthetic_weight = 2))
  expect_identical(e$argument, "synthetic_weight")
  e <- refusal(equate(x, to_population = list(weights = data.frame(theta = 0:1, weight = c(-1, 1)))))
  expect_identical(list(e$data, e$row, e$column), list("to_population$weights", 1, "weight"))
})

test_that("the drift test's keys are the [drift] table's, each fault naming its argument", {
  e <- tryCatch(link(form_x, form_y, D = 1.7, drift = list(test = "studentized", alpa = 0.1)),
                cclink_error = function(e) e)
  expect_identical(e$argument, "drift$alpa")
  e <- tryCatch(link(form_x, form_y, D = 1.7, drift = list(test = "studentized", alpha = 2)),
                cclink_error = function(e) e)
  expect_identical(e$argument, "drift$alpha")
  expect_error(link(form_x, form_y, D = 1.7, drift = "studentized"), class = "cclink_error")
})
