# The covariances of the item estimates, as vcov() gives them, reach the link
# and the equating.
errors_dir <- system.file("extdata", "mixed-errors", package = "cclink")
read_covariance <- function(file) {
  as.matrix(utils::read.csv(file.path(errors_dir, file), row.names = 1, check.names = FALSE))
}
to_cov <- read_covariance("form_y_cov.csv")

test_that("the errors from the item estimates go as the square root of the covariances' scale", {
  link_with <- function(covariance) {
    suppressWarnings(link(form_x, form_y, D = 1.7, symmetric = TRUE, weights = "quadrature", to_cov = covariance))
  }
  once <- link_with(to_cov)
  four <- link_with(4 * to_cov)
  none <- link_with(0 * to_cov)
  expect_named(once$se$estimation, c("A", "K", "covAK"))
  expect_true(all(once$se$estimation[c("A", "K")] > 0))
  expect_equal(four$se$estimation, c(2, 2, 4) * once$se$estimation, tolerance = 1e-10)
  expect_identical(unname(none$se$estimation), c(0, 0, 0))
  expect_identical(vcov(once), matrix(c(once$se$estimation[["A"]]^2, once$se$estimation[["covAK"]],
                                        once$se$estimation[["covAK"]], once$se$estimation[["K"]]^2), 2, 2,
                                      dimnames = list(c("A", "K"), c("A", "K"))))
  # The equated scores' errors scale alike; without error in the estimates they are 0.
  conversion <- equate(once)
  expect_true(all(c("seTrueScore", "seObservedScore") %in% names(conversion)))
  expect_equal(equate(four)$seObservedScore, 2 * conversion$seObservedScore, tolerance = 1e-8)
  expect_true(all(equate(none)$seObservedScore == 0))
})

test_that("a link without covariances has no vcov, and a covariance's faults name the matrix", {
  plain <- suppressWarnings(link(form_x, form_y, D = 1.7))
  expect_null(plain$se$estimation)
  expect_error(vcov(plain), class = "cclink_error", regexp = "without covariances of the item estimates")
  unnamed <- to_cov
  dimnames(unnamed) <- NULL
  e <- tryCatch(link(form_x, form_y, D = 1.7, to_cov = unnamed), cclink_error = function(e) e)
  expect_identical(e$argument, "to_cov")
  bad <- to_cov
  bad["Q01.b", "Q01.a"] <- 0.5
  e <- tryCatch(link(form_x, form_y, D = 1.7, to_cov = bad), cclink_error = function(e) e)
  expect_s3_class(e, "cclink_error")
  expect_identical(e$data, "bad")
  expect_match(conditionMessage(e), "^data frame `bad`, row [0-9]+ \\(id Q01\\.[ab]\\), column Q01\\.[ab]: ")
})
