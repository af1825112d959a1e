library(testthat)
library(cclink)

test_check("cclink")
