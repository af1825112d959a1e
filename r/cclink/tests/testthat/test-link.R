# The R warnings that evaluating expr signals, and its value.
with_warnings <- function(expr) {
  signalled <- character()
  value <- withCallingHandlers(expr, cclink_warning = function(w) {
    signalled <<- c(signalled, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = signalled)
}

test_that("every method finds the transformation that made one table from the other", {
  run <- with_warnings(link(exact_from, exact_to, anchors = exact_pairs, method = "HB", symmetric = TRUE,
                            start = c(1.5, 0), fixA = FALSE,
                            to_scale = list(weights = "quadrature", points = 15, mean = 0.5),
                            from_scale = list(weights = data.frame(theta = -2:2, weight = c(0.5, 1, 2, 1, 0.5)))))
  x <- run$value
  expect_s3_class(x, "cclink_link")
  expect_equal(x$methods$method, c("MM", "MS", "HB", "SL"))
  expect_equal(x$methods$A, rep(2, 4), tolerance = 1e-9)
  expect_equal(x$methods$K, rep(0.5, 4), tolerance = 1e-9)
  expect_equal(coef(x), c(A = 2, K = 0.5), tolerance = 1e-9)
  expect_identical(as.data.frame(x), x$methods)
  expect_equal(x$method, "HB")
  expect_equal(x$anchors$to[3], "T3")
  # Each warning of the record is an R warning.
  record <- jsonlite::fromJSON(x$json, simplifyVector = FALSE)
  expect_identical(unname(x$warnings), vapply(record$summary$warnings, function(w) {
    if (is.list(w)) w$text else w
  }, character(1)))
  expect_identical(run$warnings, unname(x$warnings))
  # The carried FROM table gives TO's anchors back under FROM's ids, in FROM's layout.
  expect_identical(names(x$items), names(exact_from))
  expect_identical(x$items$item, exact_from$item)
  for (column in c("a", "b", "c", "b1", "b2", "a1", "a2", "c1", "c2")) {
    expect_equal(x$items[[column]][1:5], exact_to[[column]][1:5], tolerance = 1e-9, info = column)
  }
  # The record names the weights' data frame, not a scratch file.
  expect_match(x$setting$fromScale$weightsWords, "data frame `from_scale$weights`", fixed = TRUE)
  expect_false(grepl(tempdir(), x$json, fixed = TRUE))
})

# The mixed example's record warns of a pair; the tests below are about other things.
test_that("link() and link_file() of the same link give the same record", {
  from_file <- suppressWarnings(link_file(file.path(mixed_dir, "link.toml")))
  from_frames <- suppressWarnings(link(form_x, form_y, D = 1.7, symmetric = TRUE, weights = "quadrature",
                                       points = 41, title = "Form X onto the scale of form Y"))
  expect_identical(from_frames$json, from_file$json)
  expect_identical(from_frames$items, from_file$items)
  # D for each test apart, and the tables' ids as row names, as coef() gives them.
  by_rows <- function(table) `rownames<-`(table[names(table) != "item"], table$item)
  named <- suppressWarnings(link(by_rows(form_x), by_rows(form_y), D = c(from = 1.7, to = 1.7),
                                 symmetric = TRUE, weights = "quadrature", title = "Form X onto the scale of form Y"))
  expect_identical(named$json, from_file$json)
  expect_identical(rownames(named$items), form_x$item)
  expect_identical(named$items$a, from_file$items$a)
  # A matrix of parameters with the ids as row names, as coef(..., simplify = TRUE)$items.
  numbers <- c("a", "b", "c", "b1", "b2", "b3")
  as_matrix <- function(table) `rownames<-`(as.matrix(table[numbers]), table$item)
  only_3pl <- function(table) table[table$model == "3PL", ]
  by_matrix <- suppressWarnings(link(as_matrix(only_3pl(form_x)), as_matrix(only_3pl(form_y)), model = "3PL",
                                     D = 1.7))
  by_frame <- suppressWarnings(link(only_3pl(form_x), only_3pl(form_y), D = 1.7))
  expect_identical(by_matrix$methods, by_frame$methods)
  expect_identical(by_matrix$items, `rownames<-`(by_frame$items[numbers], by_frame$items$item))
})

test_that("the equating is the link file's, with the conversion table's columns", {
  from_file <- suppressWarnings(link_file(file.path(mixed_dir, "equating.toml")))
  x <- suppressWarnings(link(form_x, form_y, D = 1.7, symmetric = TRUE, weights = "quadrature"))
  conversion <- equate(x, to_population = list(weights = "normal", points = 41),
                       from_population = list(weights = "quadrature", points = 41))
  expect_identical(conversion, from_file$equating)
  expect_identical(names(conversion),
                   c("score", "theta", "trueScore", "trueScoreRule", "observedScore", "fromProbability"))
  # FROM scores 0 to the sum of the items' highest scores, one row each.
  expect_identical(conversion$score, as.double(0:23))
  expect_identical(conversion$trueScoreRule[c(1, 24)], c("linear", "maximum"))
  expect_equal(sum(conversion$fromProbability), 1, tolerance = 1e-12)
  true_only <- equate(x, observed_score = FALSE)
  expect_identical(names(true_only), c("score", "theta", "trueScore", "trueScoreRule"))
  # TO scores as FROM scores: one row per TO score, with g(y).
  backwards <- equate(x, direction = "to_from")
  expect_identical(backwards$score, as.double(0:22))
  expect_identical(names(backwards)[6], "toProbability")
  expect_identical(attr(backwards, "equating")$direction, "to_from")
})

test_that("the methods of a link show and draw its numbers", {
  x <- suppressWarnings(link_file(file.path(mixed_dir, "link.toml")))
  expect_output(print(x), "SL symmetric: A = 1.154085 (SE 0.014846), K = -0.360130 (SE 0.009656)", fixed = TRUE)
  expect_output(print(summary(x)), "^Summary: what to use\n-+\nUse the refined Stocking-Lord minimum: A = 1.154085")
  expect_output(print(summary(x)), "\nWarnings:", fixed = TRUE)
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  expect_invisible(plot(x))
  grDevices::dev.off()
  unlink(path)
})

test_that("mirt's slope-intercept layout, exclusions and abilities reach the link", {
  # The same 3PL items in both layouts: a1 = D a, d = -D a b, g = c.
  slope_intercept <- function(table) {
    table <- table[table$model == "3PL", ]
    `rownames<-`(cbind(a1 = 1.7 * table$a, d = -1.7 * table$a * table$b, g = table$c, u = 1), table$item)
  }
  irt <- suppressWarnings(link(form_x[form_x$model == "3PL", ], form_y[form_y$model == "3PL", ], D = 1.7))
  si <- suppressWarnings(link(slope_intercept(form_x), slope_intercept(form_y), parameters = "slope-intercept"))
  expect_equal(si$methods$A, irt$methods$A, tolerance = 1e-12)
  expect_equal(si$methods$K, irt$methods$K, tolerance = 1e-12)
  expect_identical(names(si$items), c("a1", "d", "g", "u"))
  # The carried intercept d* = d - a1 K / A of the first item.
  first <- slope_intercept(form_x)[1, ]
  expect_equal(si$items$d[1], first[["d"]] - first[["a1"]] * si$K / si$A, tolerance = 1e-12)

  dropped <- suppressWarnings(link(form_x, form_y, D = 1.7,
                                   exclude = data.frame(id = "Q09", reason = "drift")))
  expect_identical(nrow(dropped$anchors), 11L)
  expect_false("Q09" %in% dropped$anchors$from)
  expect_identical(dropped$setting$excluded[[1]][c("id", "reason")], list(id = "Q09", reason = "drift"))

  # Abilities carried by the link: theta* = A theta + K, se* = A se.
  exact <- suppressWarnings(link(exact_from, exact_to, anchors = exact_pairs,
                                 abilities = data.frame(id = c("p1", "p2", "p3"), theta = c(0, 1, NA),
                                                        se = c(0.3, NA, 0.1))))
  expect_identical(exact$abilities$id, c("p1", "p2", "p3"))
  expect_equal(exact$abilities$theta, c(0.5, 2.5, NA), tolerance = 1e-9)
  expect_equal(exact$abilities$se, c(0.6, NA, 0.2), tolerance = 1e-9)
})
