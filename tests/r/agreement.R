# The R package against the program: for every link file of the examples and
# of the cases below, link_file() in process and `cclink link` give the same
# JSON record byte for byte, the same carried items and the same conversion
# table; link() on the same tables as data frames gives the same numbers.
# Usage: Rscript tests/r/agreement.R PROGRAM CHECKOUT (the package installed).
suppressPackageStartupMessages(library(cclink))
arguments <- commandArgs(trailingOnly = TRUE)
program <- normalizePath(arguments[1])
checkout <- normalizePath(arguments[2])
passed <- 0L
failed <- 0L
check <- function(ok, what) {
  if (isTRUE(ok)) {
    passed <<- passed + 1L
  } else {
    failed <<- failed + 1L
    cat("FAILED:", what, "\n")
  }
}
read_text <- function(path) readChar(path, file.size(path), useBytes = TRUE)

# The program on the link file at path, with its carried items, JSON and
# conversion table written beside it (an [output] table of its own, added).
run_program <- function(path, equating) {
  dir <- dirname(path)
  text <- read_text(path)
  text <- sub("\n\\[output\\][^[]*", "\n", text)
  abilities <- grepl("\nabilities = ", text)
  extra <- paste0("\n[output]\nitems = \"program_items.csv\"\njson = \"program.json\"\n",
                  if (equating) "equating = \"program_conversion.csv\"\n" else "",
                  if (abilities) "abilities = \"program_abilities.csv\"\n" else "")
  own <- file.path(dir, "program_link.toml")
  writeLines(paste0(text, extra), own, sep = "")
  status <- system2(program, c("link", shQuote(own)), stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("the program failed on ", path)
  list(json = read_text(file.path(dir, "program.json")),
       items = cclink:::read_written_table(read_text(file.path(dir, "program_items.csv"))),
       conversion = if (equating) cclink:::read_written_table(read_text(file.path(dir, "program_conversion.csv"))),
       abilities = if (abilities) cclink:::read_written_table(read_text(file.path(dir, "program_abilities.csv"))))
}

agree <- function(name, path, restated = NULL) {
  equating <- grepl("\n\\[equate", read_text(path))
  expected <- run_program(path, equating)
  x <- suppressWarnings(link_file(file.path(dirname(path), "program_link.toml")))
  check(identical(x$json, expected$json), paste(name, "JSON"))
  check(identical(x$items, expected$items), paste(name, "carried items"))
  if (!is.null(expected$abilities)) check(identical(x$abilities, expected$abilities), paste(name, "carried abilities"))
  if (equating) {
    conversion <- x$equating
    attr(conversion, "equating") <- NULL
    check(identical(conversion, expected$conversion), paste(name, "conversion table"))
  }
  if (!is.null(restated)) {
    y <- suppressWarnings(restated())
    record <- jsonlite::fromJSON(expected$json, simplifyVector = FALSE)
    check(identical(c(y$A, y$K), c(record$summary$A, record$summary$K)), paste(name, "link(): A and K"))
    check(identical(y[c("methods", "anchors", "se")], x[c("methods", "anchors", "se")]),
          paste(name, "link(): methods, anchors and SEs"))
    if (!is.null(expected$abilities)) {
      check(identical(y$abilities, expected$abilities), paste(name, "link(): carried abilities"))
    }
    if (equating) {
      conversion <- restated_equating(y)
      attr(conversion, "equating") <- NULL
      check(identical(conversion, expected$conversion), paste(name, "equate(): conversion table"))
    }
  }
}

scratch <- tempfile("agreement")
dir.create(scratch)
case_dir <- function(name, files) {
  dir <- file.path(scratch, name)
  dir.create(dir)
  for (file in names(files)) writeLines(files[[file]], file.path(dir, file), sep = "")
  dir
}

# The examples' link files, each restated as link() (and equate()) on its
# tables as data frames.
example <- function(name, file) read.csv(file.path(checkout, "examples", name, file), stringsAsFactors = FALSE)
form_x <- example("mixed", "form_x.csv")
form_y <- example("mixed", "form_y.csv")
mixed <- file.path(checkout, "examples", "mixed")
# A covariance file read as vcov() gives the matrix: names on both dimensions.
covariance <- function(file) {
  as.matrix(read.csv(file.path(checkout, "examples", "mixed-errors", file), row.names = 1, check.names = FALSE))
}
restated <- list(
  "mixed/link.toml" = function() link(form_x, form_y, D = 1.7, symmetric = TRUE, weights = "quadrature", points = 41),
  "mixed/equating.toml" = function() link(form_x, form_y, D = 1.7, symmetric = TRUE, weights = "quadrature"),
  "mixed-errors/link.toml" = function() {
    y <- link(form_x, form_y, D = 1.7, symmetric = TRUE, weights = "quadrature", points = 41,
              from_cov = covariance("form_x_cov.csv"), to_cov = covariance("form_y_cov.csv"),
              title = "Form X onto the scale of form Y, with the errors of the item estimates")
    # The delta covariance of A and K is the record's.
    estimation <- jsonlite::fromJSON(y$json, simplifyVector = FALSE)$summary$seEstimation
    check(!is.null(y$se$estimation) && identical(unname(vcov(y)[c(1, 4, 2, 3)]),
                                                  c(estimation$A^2, estimation$K^2, estimation$covAK, estimation$covAK)),
          "mixed-errors link(): se$estimation and vcov()")
    y
  },
  "kb-link/link.toml" = function() {
    link(example("kb-link", "form_x.csv"), example("kb-link", "form_y.csv"), anchors = example("kb-link", "anchors.csv"),
         model = "3PL", D = 1.7, extra_columns = "common", points = 41)
  })
restated_equating <- function(y) equate(y, from_population = list(weights = "quadrature", points = 41))
for (file in list.files(file.path(checkout, "examples"), pattern = "\\.toml$", recursive = TRUE)) {
  # A network file (forms in [[forms]]) writes a folder of tables: compared below.
  if (any(grepl("^\\[\\[forms\\]\\]", readLines(file.path(checkout, "examples", file))))) next
  dir <- case_dir(paste0("example-", gsub("[^a-z]+", "-", file)), list())
  file.copy(list.files(dirname(file.path(checkout, "examples", file)), full.names = TRUE), dir)
  agree(file, file.path(dir, basename(file)), restated[[file]])
}

# The network example: link_file() and the program give the same JSON record,
# carried tables and conversion table; network() on the forms as data frames
# (with their covariances as matrices) the same forms, links and conversion.
net_dir <- case_dir("example-network", list())
invisible(file.copy(list.files(file.path(checkout, "examples", "network"), full.names = TRUE), net_dir))
net_text <- sub("\n\\[output\\][^[]*", "\n", read_text(file.path(net_dir, "link.toml")))
writeLines(paste0(net_text, "\n[output]\nitems = \"program_on_base\"\njson = \"program.json\"\n",
                  "equating = \"program_conversion.csv\"\n"), file.path(net_dir, "program_link.toml"), sep = "")
status <- system2(program, c("link", shQuote(file.path(net_dir, "program_link.toml"))), stdout = FALSE, stderr = FALSE)
check(status == 0, "network: the program")
net <- suppressWarnings(link_file(file.path(net_dir, "program_link.toml")))
check(inherits(net, "cclink_network") && identical(net$json, read_text(file.path(net_dir, "program.json"))),
      "network JSON")
check(identical(names(net$items), c("F1", "F2", "F3", "F4")) &&
        all(vapply(names(net$items), function(id) {
          identical(net$items[[id]], cclink:::read_written_table(read_text(file.path(net_dir, "program_on_base",
                                                                                      paste0(id, ".csv")))))
        }, logical(1))), "network carried tables")
net_conversion <- net$equating
attr(net_conversion, "equating") <- NULL
expected_conversion <- cclink:::read_written_table(read_text(file.path(net_dir, "program_conversion.csv")))
check(identical(net_conversion, expected_conversion), "network conversion table")
net_form <- function(k) {
  file <- function(name) file.path(checkout, "examples", "network", sprintf(name, k))
  list(items = read.csv(file("form%d.csv"), stringsAsFactors = FALSE), D = 1.7,
       covariance = as.matrix(read.csv(file("form%d_cov.csv"), row.names = 1, check.names = FALSE)))
}
restated_net <- suppressWarnings(network(stats::setNames(lapply(1:4, net_form), paste0("F", 1:4)), base = "F1",
                                         network = "average", method = "SL", weights = "quadrature", points = 41,
                                         equate = list(from = "F4", to = "F1"),
                                         title = "Forms F2-F4 onto the base scale of form F1"))
check(identical(restated_net[c("forms", "links", "warnings")], net[c("forms", "links", "warnings")]),
      "network(): forms, links and warnings")
restated_conversion <- restated_net$equating
attr(restated_conversion, "equating") <- NULL
check(identical(restated_conversion, expected_conversion), "network(): conversion table")

# Every key of the link file, over items of every model.
exact_to <- "item,model,a,b,c,b1,b2,a1,a2,c1,c2\nT1,3PL,0.5,1.5,0.2,,,,,,\nT2,GRM,0.5,,,-1.5,2.5,,,,\nT3,NRM,,,,,,-0.5,0.5,0.25,-0.25\nT4,GPCM,0.5,,,0.5,1.5,,,,\nT5,2PL,1,0.5,,,,,,,\nT6,2PL,1,0.2,,,,,,,\n"
exact_from <- "item,model,a,b,c,b1,b2,a1,a2,c1,c2\nF1,3PL,1,0.5,0.2,,,,,,\nF2,GRM,1,,,-1,1,,,,\nF3,NRM,,,,,,-1,1,0,0\nF4,GPCM,1,,,0,0.5,,,,\nF5,2PL,2,0,,,,,,,\nF6,2PL,1,0.3,,,,,,,\n"
pairs <- "to,from\nT1,F1\nT2,F2\nT3,F3\nT4,F4\nT5,F5\n"
weights <- "weight,theta\n0.5,-2\n1,-1\n2,0\n1,1\n0.5,2\n"
layout <- paste0(",b,model,note,c,b1,b2,a1,a2,c1,c2,a,D\n",
                 "T1,0.5,3PL,\"first, with a comma\",0.2,,,,,,,1,1\n",
                 "T2,,GRM,,,-1,1,,,,,0.5,NA\n",
                 "T3,,NRM,,,,,-1,1,0,0,,\n",
                 "T4,0,1PL,,,,,,,,,,1.7\n")
layout_to <- "item,model,a,b,c,b1,b2,a1,a2,c1,c2\nT1,3PL,0.5,1.5,0.2,,,,,,\nT2,GRM,0.25,,,-1.5,2.5,,,,\nT3,NRM,,,,,,-0.5,0.5,0.25,-0.25\nT4,2PL,1,0.5,,,,,,,\n"
# As write.csv writes mirt's coef(fit, simplify = TRUE)$items: ids as row names
# under an empty header cell, 2PL rows with g = 0 and u = 1, a graded item.
si_from <- paste0("\"\",\"a1\",\"d\",\"g\",\"u\",\"d1\",\"d2\"\n",
                  "\"I1\",1.1,0.4,0,1,NA,NA\n\"I2\",0.8,-0.6,0.2,1,NA,NA\n\"I3\",1.4,NA,NA,NA,1.2,-0.9\n",
                  "\"I4\",0.9,1.3,0,1,NA,NA\n\"I5\",1.2,0.1,0.15,1,NA,NA\n")
si_to <- paste0("\"\",\"a1\",\"d\",\"g\",\"u\",\"d1\",\"d2\"\n",
                "\"I1\",1.0,0.9,0,1,NA,NA\n\"I2\",0.7,-0.2,0.2,1,NA,NA\n\"I3\",1.3,NA,NA,NA,1.8,-0.4\n",
                "\"I4\",0.8,0.2,0,1,NA,NA\n\"I5\",1.1,0.6,0.15,1,NA,NA\n")
thetas <- "id,theta,se\np1,-1.25,0.4\np2,0,0.3\np3,NA,NA\np4,2.5,0.5\n"
tables <- list(from.csv = exact_from, to.csv = exact_to, pairs.csv = pairs, w.csv = weights, layout.csv = layout,
               layout_to.csv = layout_to, si_from.csv = si_from, si_to.csv = si_to, thetas.csv = thetas)
frames <- lapply(tables, function(text) read.csv(text = text, stringsAsFactors = FALSE))
# The layout's ids are its row names, as write.csv() writes them and coef() gives them.
frames$layout.csv <- read.csv(text = layout, row.names = 1, stringsAsFactors = FALSE)
frames$si_from.csv <- as.matrix(read.csv(text = si_from, row.names = 1))
frames$si_to.csv <- as.matrix(read.csv(text = si_to, row.names = 1))
cases <- list(
  list(name = "every key, symmetric Haebara",
       toml = paste0("title = \"exact\"\n[from]\nitems = \"from.csv\"\n[to]\nitems = \"to.csv\"\n",
                     "[anchors]\nfile = \"pairs.csv\"\n",
                     "[link]\nmethod = \"HB\"\nsymmetric = true\nstart = [1.5, 0]\nfixA = false\n",
                     "[link.to_scale]\nweights = \"quadrature\"\npoints = 15\nmean = 0.5\n",
                     "[link.from_scale]\nweights = \"w.csv\"\n",
                     "[equate]\nobserved_score = false\n[equate.to_population]\nweights = \"quadrature\"\npoints = 11\n"),
       link = function() link(frames$from.csv, frames$to.csv, anchors = frames$pairs.csv[c("from", "to")],
                              method = "HB", symmetric = TRUE, start = c(1.5, 0), fixA = FALSE, title = "exact",
                              to_scale = list(weights = "quadrature", points = 15, mean = 0.5),
                              from_scale = list(weights = frames$w.csv)),
       equate = function(y) equate(y, observed_score = FALSE, to_population = list(weights = "quadrature", points = 11))),
  list(name = "one way Stocking-Lord on normal weights, pairs named",
       toml = paste0("[from]\nitems = \"from.csv\"\n[to]\nitems = \"to.csv\"\n",
                     "[anchors]\npairs = [[\"F1\", \"T1\"], [\"F2\", \"T2\"], [\"F4\", \"T4\"], [\"F5\", \"T5\"]]\n",
                     "[link]\nweights = \"normal\"\npoints = 31\nrange = [-3, 3]\nsd = 1.2\n",
                     "[equate]\ndirection = \"to_from\"\nsynthetic_weight = 0.25\n",
                     "[equate.from_population]\nweights = \"quadrature\"\n"),
       link = function() link(frames$from.csv, frames$to.csv, anchors = data.frame(from = c("F1", "F2", "F4", "F5"), to = c("T1", "T2", "T4", "T5")),
                              weights = "normal", points = 31, range = c(-3, 3), sd = 1.2),
       equate = function(y) equate(y, direction = "to_from", synthetic_weight = 0.25,
                                   from_population = list(weights = "quadrature"))),
  list(name = "a table in its own layout, ids in an unnamed first column",
       toml = paste0("[from]\nitems = \"layout.csv\"\nextra_columns = [\"note\"]\n[to]\nitems = \"layout_to.csv\"\n[anchors]\n",
                     "pairs = [[\"T1\", \"T1\"], [\"T2\", \"T2\"], [\"T3\", \"T3\"]]\n[link]\nmethod = \"HB\"\n"),
       link = function() link(frames$layout.csv, frames$layout_to.csv, anchors = c("T1", "T2", "T3"), method = "HB",
                              extra_columns = list(from = "note"))),
  list(name = "mirt's slope-intercept layout, an exclusion and abilities",
       toml = paste0("[from]\nitems = \"si_from.csv\"\nparameters = \"slope-intercept\"\nabilities = \"thetas.csv\"\n",
                     "[to]\nitems = \"si_to.csv\"\nparameters = \"slope-intercept\"\n",
                     "[anchors]\nexclude = [[\"I4\", \"drift\"]]\n",
                     "[output]\nabilities = \"thetas_on_to.csv\"\n"),
       link = function() link(frames$si_from.csv, frames$si_to.csv, parameters = "slope-intercept",
                              exclude = data.frame(id = "I4", reason = "drift"), abilities = frames$thetas.csv)),
  list(name = "the mixed tables with the studentized drift test purifying",
       toml = NULL,
       drift = "[drift]\ntest = \"studentized\"\nalpha = 0.2\npurify = true\nmin_anchors = 4\n",
       link = function() link(form_x, form_y, D = 1.7, method = "HB", points = 21, range = c(-3, 3),
                              drift = list(test = "studentized", alpha = 0.2, purify = TRUE, min_anchors = 4))),
  list(name = "the mixed tables one way by Haebara on uniform weights",
       toml = NULL,
       link = function() link(form_x, form_y, D = c(from = 1.7, to = 1.7), method = "HB", points = 21,
                              range = c(-3, 3)))
)
for (case in cases) {
  toml <- case$toml
  if (is.null(toml)) {
    toml <- paste0("[from]\nitems = \"form_x.csv\"\nD = 1.7\n[to]\nitems = \"form_y.csv\"\nD = 1.7\n",
                   "[link]\nmethod = \"HB\"\npoints = 21\nrange = [-3, 3]\n", case$drift)
    files <- list(form_x.csv = read_text(file.path(mixed, "form_x.csv")),
                  form_y.csv = read_text(file.path(mixed, "form_y.csv")))
  } else {
    files <- tables
  }
  dir <- case_dir(gsub("[^a-z]+", "-", case$name), c(files, list(link.toml = toml)))
  restated_equating <- case$equate
  agree(case$name, file.path(dir, "link.toml"), case$link)
}
# Refused link files: the condition's message is the program's line on the
# standard error output (less the program's name), and its status the kind of
# the program's exit status.
refusals <- list(
  list(name = "an unknown key", status = 65, files = list(link.toml = "[from]\nitems = \"from.csv\"\n[to]\nitems = \"to.csv\"\n[link]\nsymetric = true\n")),
  list(name = "a cell that is not a number", status = 65,
       files = list(link.toml = "[from]\nitems = \"from.csv\"\n[to]\nitems = \"to.csv\"\n",
                    from.csv = sub("F5,2PL,2,0", "F5,2PL,2,zero", exact_from, fixed = TRUE))),
  list(name = "an anchor missing from its table", status = 65,
       files = list(link.toml = "[from]\nitems = \"from.csv\"\n[to]\nitems = \"to.csv\"\n[anchors]\npairs = [[\"F1\", \"T9\"]]\n")),
  list(name = "a table that cannot be opened", status = 66,
       files = list(link.toml = "[from]\nitems = \"missing.csv\"\n[to]\nitems = \"to.csv\"\n")),
  list(name = "no stationary point", status = 1,
       files = list(link.toml = "[from]\nitems = \"f.csv\"\n[to]\nitems = \"t.csv\"\n[link]\nweights = \"w1.csv\"\n",
                    f.csv = "item,model,a,b\nI1,2PL,1.3,0.2\nI2,2PL,0.9,0.1\n",
                    t.csv = "item,model,a,b\nI1,2PL,1,0\nI2,2PL,1.2,0.5\n", w1.csv = "theta,weight\n0,1\n1,0\n"))
)
kinds <- c("65" = "data", "66" = "input", "1" = "failed")
for (case in refusals) {
  files <- utils::modifyList(list(from.csv = exact_from, to.csv = exact_to), case$files)
  dir <- case_dir(paste0("refused-", gsub("[^a-z]+", "-", case$name)), files)
  path <- file.path(dir, "link.toml")
  errors <- tempfile()
  status <- system2(program, c("link", shQuote(path)), stdout = FALSE, stderr = errors)
  expected <- sub("; no output written$", "", sub("^cclink link: ", "", readLines(errors)[1]))
  e <- tryCatch(link_file(path), cclink_error = function(e) e)
  check(status == case$status && inherits(e, "cclink_error") && identical(e$status, kinds[[as.character(status)]]) &&
          identical(conditionMessage(e), expected), paste("refusal:", case$name))
}

unlink(scratch, recursive = TRUE)
cat(sprintf("R package against the program: %d passed, %d failed\n", passed, failed))
quit(status = if (failed == 0) 0 else 1)
