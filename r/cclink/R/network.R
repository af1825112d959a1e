#' Link many forms onto one base form
#'
#' Carries every form of a test onto the ability scale of the base form
#' through the forms that link it there, as a network file does
#' (\code{[[forms]]}, \code{[[links]]}, \code{[link]}, \code{[equate]}): each
#' direct link a two-test link as \code{\link{link}} makes it, composed along
#' a chain of forms, averaged over several paths or solved jointly, with the
#' checks of closed paths and of forms reached by several paths. Every
#' argument is the network file's key of the same name, with the same defaults
#' and checks; the network is cclink's own, computed in process.
#'
#' @param forms A named list, one element a form in the network file's order,
#'   named by the form's id: its item table (a data frame, or a matrix with
#'   named columns, as for \code{\link{link}}), or a list with that table as
#'   \code{items} and the form's other keys: \code{D}, \code{model},
#'   \code{parameters}, \code{extra_columns}, \code{covariance} (the matrix of
#'   its item estimates' covariances, named as \code{vcov()} names it).
#' @param base The id of the form whose scale the others go onto.
#' @param links \code{NULL} (every pair of forms that share ids is linked on
#'   them), or a list of links, each a list with \code{forms} (two ids) and the
#'   pair's anchors: \code{pairs} (ids present in both, or a data frame whose
#'   columns \code{from} and \code{to} name the first form's id, then the
#'   second's), \code{exclude}, \code{ignore_case}.
#' @param network \code{"chain"}, \code{"average"} or \code{"joint"} (with
#'   \code{method = "haberman"}).
#' @param ... The other keys of the network file's \code{[link]}, as
#'   \code{\link{link}}'s arguments of those names: \code{method},
#'   \code{symmetric}, \code{weights}, \code{points}, \code{range},
#'   \code{mean}, \code{sd}, \code{from_scale}, \code{to_scale}, \code{fixA},
#'   \code{start}; and \code{paths} (a list of character vectors, each a
#'   form's path to the base) and \code{weighted} (\code{TRUE}: the average's
#'   weights from the covariances).
#' @param equate \code{NULL}, or a list of the \code{[equate]} keys:
#'   \code{from} and \code{to} (form ids) and those of \code{\link{equate}}
#'   (\code{direction}, \code{true_score}, \code{observed_score},
#'   \code{synthetic_weight}, \code{to_population}, \code{from_population}).
#' @param title A title for the report.
#' @return An object of class \code{cclink_network}: \code{forms} (one row a
#'   form: \code{id}, \code{A}, \code{K} onto the base and their standard
#'   errors from the item estimates and from the anchors, NA where the network
#'   has none), \code{links} (one row a direct link: \code{from}, \code{to},
#'   \code{anchorCount}, \code{A}, \code{K}), \code{items} (each form's table
#'   carried onto the base scale, named by its id), \code{equating} (with
#'   \code{equate}: the conversion table), \code{warnings}, and the record as
#'   \code{json} and \code{report} (the text report); \code{print},
#'   \code{coef} (a matrix, one row a form) and \code{as.data.frame} (the
#'   forms) show it.
#' @seealso \code{\link{link}}, \code{\link{link_file}}
#' @examples
#' forms_dir <- system.file("extdata", "network", package = "cclink")
#' form <- function(k) list(items = read.csv(file.path(forms_dir, sprintf("form%d.csv", k))), D = 1.7)
#' net <- network(list(F1 = form(1), F2 = form(2), F3 = form(3), F4 = form(4)), base = "F1",
#'                network = "average", weights = "quadrature")
#' net
#' coef(net)
#' head(net$items$F4)
#' @export
network <- function(forms, base, links = NULL, network = "chain", ..., equate = NULL, title = NULL) {
  settings <- list(...)
  if (length(settings) > 0 && (is.null(names(settings)) || any(names(settings) == ""))) {
    stop_cclink("network(): the keys of [link] go by name (method = , weights = , ...)", argument = "...")
  }
  if (!is.list(forms) || is.data.frame(forms) || is.null(names(forms)) || any(names(forms) == "")) {
    stop_cclink("argument forms: a list of the forms' tables named by their ids", argument = "forms")
  }
  files <- list()
  text <- new_link_text()
  add_key(text, "title", title, "title")
  add_key(text, "base", base, "base")
  form_items <- list()
  for (k in seq_along(forms)) {
    id <- names(forms)[k]
    form <- forms[[k]]
    where <- sprintf("forms$%s", id)
    keys <- if (is.list(form) && !is.data.frame(form)) form else list(items = form)
    if (is.null(keys$items) || is.null(names(keys)) || any(names(keys) == "")) {
      stop_cclink(sprintf("argument %s: the form's table, or a list of its keys with the table as items", where),
                  argument = where)
    }
    add_line(text, "[[forms]]", where)
    add_key(text, "id", id, where)
    for (key in names(keys)) {
      value <- keys[[key]]
      at <- paste0(where, "$", key)
      if (key == "items") {
        name <- sprintf("form%d.csv", k)
        files[[name]] <- table_file(value, at, at, ids = TRUE)
        form_items[[id]] <- files[[name]]$frame
        add_line(text, paste0("items = \"", name, "\""), at)
      } else if (key == "covariance") {
        name <- sprintf("form%d_cov.csv", k)
        files[[name]] <- covariance_file(value, at, at)
        add_line(text, paste0("covariance = \"", name, "\""), at)
      } else {
        add_key(text, key, value, at, array = key == "extra_columns")
      }
    }
  }
  if (!is.null(links)) {
    if (!is.list(links) || is.data.frame(links)) {
      stop_cclink("argument links: a list of links, each a list with forms and its anchors", argument = "links")
    }
    for (k in seq_along(links)) {
      given <- links[[k]]
      where <- sprintf("links[[%d]]", k)
      if (!is.list(given) || is.data.frame(given) || is.null(names(given)) || any(names(given) == "")) {
        stop_cclink(sprintf("argument %s: a list with forms = c(A, B) and the pair's anchors", where),
                    argument = where)
      }
      add_line(text, "[[links]]", where)
      for (key in names(given)) {
        value <- given[[key]]
        at <- paste0(where, "$", key)
        if (key == "pairs") {
          add_pairs(text, value, at)
        } else if (key == "exclude") {
          add_exclude(text, value, at)
        } else {
          add_key(text, key, value, at, array = key == "forms")
        }
      }
    }
  }
  add_line(text, "[link]", "")
  if (!missing(network)) add_key(text, "network", network, "network")
  subtables <- list()
  for (key in names(settings)) {
    value <- settings[[key]]
    if (key %in% c("to_scale", "from_scale")) {
      subtables[[key]] <- value
    } else if (key == "weights" && is.data.frame(value)) {
      files[["weights.csv"]] <- table_file(value, "weights", "weights")
      add_line(text, "weights = \"weights.csv\"", "weights")
    } else if (key == "paths") {
      add_paths(text, value)
    } else {
      add_key(text, key, value, key, array = key %in% c("range", "start"))
    }
  }
  for (scale in names(subtables)) {
    values <- subtables[[scale]]
    if (!is.list(values) || is.data.frame(values) || is.null(names(values)) || any(names(values) == "")) {
      stop_cclink(sprintf("argument %s: a list of named grid keys (weights, points, range, mean, sd)", scale),
                  argument = scale)
    }
    add_line(text, paste0("[link.", scale, "]"), scale)
    for (key in names(values)) {
      where <- paste0(scale, "$", key)
      if (key == "weights" && is.data.frame(values[[key]])) {
        name <- paste0(scale, "_weights.csv")
        files[[name]] <- table_file(values[[key]], where, where)
        add_line(text, paste0("weights = \"", name, "\""), where)
      } else {
        add_key(text, key, values[[key]], where, array = key == "range")
      }
    }
  }
  if (!is.null(equate)) add_equate(text, equate)
  files <- c(files, text$files)
  files[["link.toml"]] <- link_text_file(text, "network()")
  problem <- list(files = files, path = NULL, items = form_items)
  new_network(problem, run_link(problem))
}

# A [[links]] table's pairs: ids present in both forms, or a data frame whose
# columns from and to name the first form's id and the second's.
add_pairs <- function(text, pairs, argument) {
  if (is.data.frame(pairs)) {
    if (!all(c("from", "to") %in% names(pairs))) {
      stop_cclink(sprintf("argument %s: a data frame of pairs needs the columns from and to", argument),
                  argument = argument)
    }
    first <- as.character(pairs$from)
    second <- as.character(pairs$to)
  } else if (is.character(pairs) || is.factor(pairs)) {
    first <- second <- as.character(pairs)
  } else {
    stop_cclink(sprintf("argument %s: the ids present in both forms, or a data frame with columns from and to",
                        argument), argument = argument)
  }
  if (anyNA(first) || anyNA(second)) {
    stop_cclink(sprintf("argument %s holds NA: give the ids", argument), argument = argument)
  }
  add_line(text, "pairs = [", argument)
  for (k in seq_along(first)) {
    add_line(text, paste0("  [", toml_string(first[k]), ", ", toml_string(second[k]), "],"), argument, k, first[k])
  }
  add_line(text, "]", argument)
}

# [link] paths: each a form's path to the base, as a vector of form ids.
add_paths <- function(text, paths) {
  if (!is.list(paths) || is.data.frame(paths)) {
    stop_cclink("argument paths: a list of paths, each a vector of form ids from a form to the base",
                argument = "paths")
  }
  add_line(text, "paths = [", "paths")
  for (k in seq_along(paths)) {
    add_line(text, paste0("  ", toml_value(as.character(paths[[k]]), "paths", array = TRUE), ","), "paths", k,
             paste(paths[[k]], collapse = " "))
  }
  add_line(text, "]", "paths")
}

# The network file's [equate]: its forms and the equating's keys.
add_equate <- function(text, equate) {
  if (!is.list(equate) || is.data.frame(equate) || is.null(names(equate)) || any(names(equate) == "")) {
    stop_cclink("argument equate: a list of the [equate] keys (from, to, ...)", argument = "equate")
  }
  add_line(text, "[equate]", "equate")
  populations <- intersect(c("to_population", "from_population"), names(equate))
  for (key in setdiff(names(equate), populations)) add_key(text, key, equate[[key]], paste0("equate$", key))
  for (population in populations) {
    keys <- equate[[population]]
    where <- paste0("equate$", population)
    if (!is.list(keys) || is.data.frame(keys) || (length(keys) > 0 && (is.null(names(keys)) || any(names(keys) == "")))) {
      stop_cclink(sprintf("argument %s: a list of named population keys (weights, points, range, mean, sd)", where),
                  argument = where)
    }
    add_line(text, paste0("[equate.", population, "]"), where)
    for (key in names(keys)) {
      at <- paste0(where, "$", key)
      if (key == "weights" && is.data.frame(keys[[key]])) {
        name <- paste0(population, ".csv")
        text$files[[name]] <- table_file(keys[[key]], at, at)
        add_line(text, paste0("weights = \"", name, "\""), at)
      } else {
        add_key(text, key, keys[[key]], at, array = key == "range")
      }
    }
  }
}

new_network <- function(problem, out) {
  record <- jsonlite::fromJSON(out$json, simplifyVector = FALSE)
  forms <- do.call(rbind, lapply(record$forms, function(form) {
    data.frame(id = form$id, A = number(form$A), K = number(form$K),
               seEstimationA = number(form$se$estimation$A), seEstimationK = number(form$se$estimation$K),
               seAnchorsA = number(form$se$anchors$A), seAnchorsK = number(form$se$anchors$K),
               stringsAsFactors = FALSE)
  }))
  links <- do.call(rbind, lapply(record$links, function(link) {
    data.frame(from = link$from, to = link$to, anchorCount = as.integer(link$anchorCount),
               A = number(link$summary$A), K = number(link$summary$K), stringsAsFactors = FALSE)
  }))
  items <- lapply(stats::setNames(names(out$items), names(out$items)), function(id) {
    carried_table(out$items[[id]], problem$items[[id]], "item")
  })
  warnings <- vapply(record$warnings, as.character, character(1))
  net <- structure(class = "cclink_network", list(
    title = text_or_na(record$title),
    base = text_or_na(record$base),
    network = text_or_na(record$network),
    forms = forms,
    links = links,
    items = items,
    equating = if (nzchar(out$equating)) conversion_table(out) else NULL,
    warnings = warnings,
    json = out$json,
    report = out$report,
    problem = problem))
  for (w in warnings) warning(structure(class = c("cclink_warning", "warning", "condition"),
                                        list(message = w, call = NULL)))
  net
}

#' Print and take apart a network
#'
#' \code{print} shows each form's A and K onto the base with their standard
#' errors; \code{coef} the forms' A and K; \code{as.data.frame} the forms'
#' table. Every number is the network's own.
#'
#' @param x,object A \code{cclink_network} from \code{\link{network}} or
#'   \code{\link{link_file}}.
#' @param ... Not used.
#' @param row.names,optional As for \code{as.data.frame}; not used.
#' @return \code{coef}: a matrix, one row a form (named by its id), columns
#'   \code{A} and \code{K}; \code{as.data.frame}: the forms (see
#'   \code{\link{network}}); \code{print}: \code{x}, invisibly.
#' @examples
#' net <- link_file(system.file("extdata", "network", "link.toml", package = "cclink"))
#' print(net)
#' coef(net)
#' as.data.frame(net)
#' @name cclink_network
NULL

#' @rdname cclink_network
#' @export
print.cclink_network <- function(x, ...) {
  if (!is.na(x$title) && nzchar(x$title)) cat(x$title, "\n", sep = "")
  cat(sprintf("%d forms onto the scale of %s (%s), %d direct links\n", nrow(x$forms), x$base, x$network,
              if (is.null(x$links)) 0L else nrow(x$links)))
  print(x$forms, row.names = FALSE, digits = 7)
  if (length(x$warnings) > 0) cat("Warnings:\n", paste0("  ", x$warnings, "\n"), sep = "")
  invisible(x)
}

#' @rdname cclink_network
#' @export
coef.cclink_network <- function(object, ...) {
  matrix(c(object$forms$A, object$forms$K), ncol = 2, dimnames = list(object$forms$id, c("A", "K")))
}

#' @rdname cclink_network
#' @export
as.data.frame.cclink_network <- function(x, row.names = NULL, optional = FALSE, ...) x$forms
