#' Print, summarise and plot a link
#'
#' \code{print} shows the chosen method's A and K with their standard errors
#' and every method's; \code{vcov} the covariance of A and K from the item
#' estimates (the delta method's; an error of class \code{cclink_error} when
#' the link was given no covariances); \code{summary} the text report's summary and warnings;
#' \code{coef} A and K; \code{as.data.frame} the methods' table (one row per
#' method); \code{plot} the anchors' expected scores on the TO scale before and
#' after the link, and each anchor pair's influence: how A and K change when
#' the link is made without it (the jackknife's leave-one-out minima), the
#' anchors that the drift test flags in red. Every number is the link's own.
#'
#' @param x,object A \code{cclink_link}.
#' @param ... Not used.
#' @param row.names,optional As for \code{as.data.frame}; not used.
#' @param which Which panels \code{plot} draws: 1 the curves, 2 the anchors'
#'   influence.
#' @return \code{coef}: \code{c(A = , K = )}; \code{vcov}: a 2 by 2
#'   matrix named \code{A}, \code{K}; \code{as.data.frame}: the methods
#'   (\code{method}, \code{A}, \code{K}, \code{criterion}, \code{whyNot});
#'   \code{summary}: an object whose print shows the report's summary;
#'   \code{print} and \code{plot}: \code{x}, invisibly.
#' @examples
#' xy <- link_file(system.file("extdata", "mixed", "link.toml", package = "cclink"))
#' print(xy)
#' summary(xy)
#' coef(xy)
#' as.data.frame(xy)
#' plot(xy)
#' # With the covariances of both calibrations' item estimates:
#' errors <- link_file(system.file("extdata", "mixed-errors", "link.toml", package = "cclink"))
#' errors$se
#' vcov(errors)
#' @name cclink_link
NULL

#' @rdname cclink_link
#' @export
print.cclink_link <- function(x, ...) {
  if (!is.na(x$title) && nzchar(x$title)) cat(x$title, "\n", sep = "")
  cat(sprintf("%s %s: A = %.6f (SE %.6f), K = %.6f (SE %.6f)\n", x$method,
              if (x$symmetric) "symmetric" else "one way", x$A, x$se$anchors[["A"]], x$K, x$se$anchors[["K"]]))
  if (!is.null(x$se$estimation)) {
    cat(sprintf("SE from the item estimates: A %.6f, K %.6f\n", x$se$estimation[["A"]], x$se$estimation[["K"]]))
  }
  cat(sprintf("%d anchor pairs; flagged for drift: %s\n", nrow(x$anchors),
              if (any(x$anchors$flagged)) paste(x$anchors$from[x$anchors$flagged], collapse = ", ") else "none"))
  methods <- x$methods
  methods$whyNot[is.na(methods$whyNot)] <- ""
  print(methods, row.names = FALSE, digits = 7)
  if (length(x$warnings) > 0) cat("Warnings:\n", paste0("  ", x$warnings, "\n"), sep = "")
  invisible(x)
}

#' @rdname cclink_link
#' @export
summary.cclink_link <- function(object, ...) {
  lines <- strsplit(object$report, "\n", fixed = TRUE)[[1]]
  first <- grep("^Summary", lines)[1]
  last <- grep("^1\\. ", lines)[1]
  if (is.na(first)) first <- 1
  if (is.na(last)) last <- length(lines) + 1
  structure(class = "summary.cclink_link", list(lines = lines[first:(last - 1)], warnings = object$warnings))
}

#' @rdname cclink_link
#' @export
print.summary.cclink_link <- function(x, ...) {
  lines <- x$lines
  while (length(lines) > 0 && lines[length(lines)] == "") lines <- lines[-length(lines)]
  cat(lines, sep = "\n")
  invisible(x)
}

#' @rdname cclink_link
#' @importFrom stats coef
#' @export
coef.cclink_link <- function(object, ...) c(A = object$A, K = object$K)

#' @rdname cclink_link
#' @importFrom stats vcov
#' @export
vcov.cclink_link <- function(object, ...) {
  estimation <- object$se$estimation
  if (is.null(estimation)) {
    stop_cclink(paste0("vcov(): the link was made without covariances of the item estimates; ",
                       "give from_cov or to_cov (or [from]/[to] covariance in the link file)"))
  }
  matrix(c(estimation[["A"]]^2, estimation[["covAK"]], estimation[["covAK"]], estimation[["K"]]^2), 2, 2,
         dimnames = list(c("A", "K"), c("A", "K")))
}

#' @rdname cclink_link
#' @export
as.data.frame.cclink_link <- function(x, row.names = NULL, optional = FALSE, ...) x$methods

#' @rdname cclink_link
#' @export
plot.cclink_link <- function(x, which = 1:2, ...) {
  which <- intersect(which, 1:2)
  if (length(which) == 2) {
    old <- graphics::par(mfrow = c(1, 2))
    on.exit(graphics::par(old))
  }
  if (1 %in% which) {
    curves <- x$curves
    range <- range(c(curves$to, curves$fromBefore, curves$fromAfter), finite = TRUE)
    graphics::plot(curves$theta, curves$to, type = "l", lwd = 2, ylim = range, xlab = "theta (TO scale)",
                   ylab = "anchors' expected score", main = "Anchors' characteristic curves")
    graphics::lines(curves$theta, curves$fromBefore, lty = 3, col = "grey40")
    # The curve after the link is left out where A and K give no finite curve.
    if (length(curves$fromAfter) == length(curves$theta)) {
      graphics::lines(curves$theta, curves$fromAfter, lty = 2, col = "firebrick")
    }
    graphics::legend("topleft", legend = c("TO", "FROM before", "FROM after"), lty = c(1, 3, 2),
                     lwd = c(2, 1, 1), col = c("black", "grey40", "firebrick"), bty = "n")
  }
  if (2 %in% which) {
    anchors <- x$anchors
    colour <- ifelse(anchors$flagged, "firebrick", "black")
    graphics::plot(anchors$changeA, anchors$changeK, pch = 19, col = colour,
                   xlab = "change in A without the pair", ylab = "change in K without the pair",
                   main = "Anchors' influence")
    graphics::abline(h = 0, v = 0, col = "grey70")
    graphics::text(anchors$changeA, anchors$changeK, labels = anchors$from, pos = 3, cex = 0.7, col = colour, xpd = NA)
  }
  invisible(x)
}
