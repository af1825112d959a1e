#' cclink: IRT scale linking and equating
#'
#' \code{\link{link}} links two item tables (data frames), \code{\link{equate}}
#' equates their raw scores after the link, and \code{\link{link_file}} runs a
#' link file. The numbers are those of the cclink program, whose linking code
#' the package compiles and calls in process. A refusal of an input is an error
#' of class \code{cclink_error} whose fields \code{data}, \code{row},
#' \code{id} and \code{column} (or \code{argument}, or \code{file}, \code{line}
#' and \code{column}) say where the fault is.
#' @keywords internal
#' @useDynLib cclink, .registration = TRUE
"_PACKAGE"
