# A network of forms from data frames.
test_that("a network of two forms is their two-test link, bit for bit", {
  pair <- suppressWarnings(link(form_x, form_y, D = 1.7, weights = "quadrature"))
  net <- suppressWarnings(network(list(X = list(items = form_x, D = 1.7), Y = list(items = form_y, D = 1.7)),
                                  base = "Y", weights = "quadrature"))
  expect_s3_class(net, "cclink_network")
  expect_identical(coef(net)["X", ], coef(pair))
  expect_identical(unname(coef(net)["Y", ]), c(1, 0))
  expect_identical(net$items$X, pair$items)
  expect_identical(as.data.frame(net), net$forms)
})

test_that("a network's faults name the form's data frame, or the argument", {
  bad <- form_x
  bad$a[2] <- -1
  e <- tryCatch(network(list(X = list(items = bad, D = 1.7), Y = list(items = form_y, D = 1.7)), base = "Y"),
                cclink_error = function(e) e)
  expect_s3_class(e, "cclink_error")
  expect_identical(e$data, "forms$X$items")
  expect_equal(e$row, 2)
  e <- tryCatch(network(list(X = form_x, Y = form_y), base = "Z"), cclink_error = function(e) e)
  expect_identical(e$argument, "base")
  expect_error(network(list(X = form_x, Y = form_y), base = "Y", "SL"), class = "cclink_error")
})
