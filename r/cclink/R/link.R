#' Link two tests' item tables
#'
#' Puts the FROM test's items on the TO test's ability scale,
#' \eqn{\theta^* = A\theta + K}, by the Stocking-Lord or the Haebara
#' characteristic-curve criterion, with mean/mean and mean/sigma beside them.
#' Every argument is the link file's key of the same name, with the same
#' default and the same checks: the arguments and data frames are handed to
#' cclink's link file reader as they are, and the link is cclink's own,
#' computed in process.
#'
#' @param from,to The two tests' item tables: data frames (or matrices with
#'   named columns) with one item a row
#'   and the columns of the link file's item tables (\code{item}, \code{model},
#'   \code{D}, \code{a}, \code{b}, \code{c} or \code{g}, \code{u}, \code{b1} ...,
#'   \code{a1} ..., \code{c1} ...). Without a column \code{item}, the row names
#'   are the ids, as \code{coef()} of a calibration gives them.
#' @param anchors \code{NULL} (every id present in both tables), a vector of
#'   ids present in both, or a data frame with columns \code{from} and
#'   \code{to} naming the pairs.
#' @param exclude Anchors to drop from the default or given pairs: their ids
#'   (a FROM or a TO id of a pair), or a data frame with columns \code{id} and
#'   \code{reason}.
#' @param method \code{"SL"} or \code{"HB"}: whose A and K carry the results.
#' @param symmetric \code{TRUE}: both directions in one criterion.
#' @param weights \code{"uniform"}, \code{"normal"}, \code{"quadrature"}, or a
#'   data frame with columns \code{theta} and \code{weight}.
#' @param points,range,mean,sd The ability points: their number (default 41),
#'   range (uniform and normal; default \code{c(-4, 4)}), mean and sd (normal
#'   and quadrature; default 0 and 1).
#' @param from_scale,to_scale Lists of the same grid keys (\code{weights},
#'   \code{points}, \code{range}, \code{mean}, \code{sd}) for one scale of a
#'   symmetric link.
#' @param D The scaling constant: one number for both tests or
#'   \code{c(from = , to = )}; a \code{D} column of a table wins.
#' @param parameters The tables' layout: \code{"irt"} (\code{a}, \code{b},
#'   \code{c} ...) or \code{"slope-intercept"} (\code{a1}, \code{d},
#'   \code{g} ..., as mirt's \code{coef(fit, simplify = TRUE)$items}); one
#'   for both tables or \code{c(from = , to = )}.
#' @param model The model of every item without a \code{model} cell
#'   (\code{"1PL"}, \code{"2PL"}, \code{"3PL"}, \code{"GRM"}, \code{"GPCM"},
#'   \code{"PCM"}, \code{"NRM"}): one for both tests or \code{c(from = , to = )}.
#' @param fixA \code{TRUE} holds A at 1; default \code{TRUE} when every anchor
#'   is 1PL or PCM.
#' @param start \code{c(A, K)} to start from; default the mean/sigma constants.
#' @param ignore_case \code{TRUE}: ids of the two tables matched without
#'   regard to case.
#' @param extra_columns Columns of the tables carried through untouched: one
#'   vector for both tables or \code{list(from = , to = )}.
#' @param abilities FROM-scale abilities to carry onto the TO scale: a data
#'   frame with columns \code{id} (or row names), \code{theta} and optionally
#'   \code{se}.
#' @param from_cov,to_cov The covariance matrices of the two calibrations'
#'   item estimates, as \code{vcov()} gives them: square, symmetric, with the
#'   same names \code{ITEM.PARAM} (\code{Q01.a}, \code{Q01.b}, ...; in the
#'   slope-intercept layout \code{Q01.a1}, \code{Q01.d}, ...) on both
#'   dimensions. With either, \code{se$estimation} holds A's and K's standard
#'   errors from the item estimates (the test without one taken as known),
#'   \code{\link[=vcov.cclink_link]{vcov}} their covariance, and the
#'   equating's scores their standard errors.
#' @param drift The test of the anchors for drift after the link: a list of
#'   the \code{[drift]} keys (\code{test}: \code{"wald"}, the default with
#'   both covariances, \code{"studentized"} or \code{"none"}; \code{alpha};
#'   \code{purify}; \code{min_anchors}); \code{NULL} takes every default.
#'   The anchors the test flags are \code{anchors$flagged}.
#' @param title A title for the report.
#' @return An object of class \code{cclink_link}: \code{A}, \code{K}, \code{se}
#'   (\code{list(anchors = c(A = , K = ))}, the jackknife over the anchor
#'   pairs, and with covariances \code{estimation = c(A = , K = , covAK = )},
#'   the delta method's from the item estimates), \code{methods} (one row per method: \code{method}, \code{A},
#'   \code{K}, \code{criterion}, \code{whyNot}), \code{anchors} (the pairs,
#'   their leave-one-out estimates and changes, statistics, shares of the
#'   criterion and marks), \code{items} (the FROM table carried onto the TO scale,
#'   in its own layout), \code{abilities} (with \code{abilities}: them carried,
#'   \eqn{\theta^* = A\theta + K}, \eqn{se^* = A\,se}), \code{warnings},
#'   \code{setting}, and the record as
#'   \code{json} and \code{report} (the text report).
#' @seealso \code{\link{equate}}, \code{\link{link_file}}
#' @examples
#' tables <- system.file("extdata", "mixed", package = "cclink")
#' form_x <- read.csv(file.path(tables, "form_x.csv"))
#' form_y <- read.csv(file.path(tables, "form_y.csv"))
#' xy <- link(form_x, form_y, D = 1.7, symmetric = TRUE, weights = "quadrature")
#' xy
#' coef(xy)
#' head(xy$items)
#' @export
link <- function(from, to, anchors = NULL, exclude = NULL, method = "SL", symmetric = FALSE, weights = "uniform",
                 points = 41, range = c(-4, 4), mean = 0, sd = 1, from_scale = NULL, to_scale = NULL,
                 D = 1, parameters = "irt", model = NULL, fixA = NULL, start = NULL, ignore_case = FALSE,
                 extra_columns = NULL, abilities = NULL, from_cov = NULL, to_cov = NULL, drift = NULL,
                 title = NULL) {
  # Only what the call gives goes into the link file, so that the reader's
  # defaults and its refusal of keys that do nothing apply as to a file.
  given_names <- given_arguments(environment(), c("from", "to"))
  files <- list()
  text <- new_link_text()
  labels <- list(from = argument_label(substitute(from)), to = argument_label(substitute(to)))
  add_key(text, "title", title, "title")
  for (side in c("from", "to")) {
    table <- table_file(if (side == "from") from else to, labels[[side]], side, ids = TRUE)
    files[[paste0(side, ".csv")]] <- table
    add_line(text, paste0("[", side, "]"), side)
    add_line(text, paste0("items = \"", side, ".csv\""), side)
    add_key(text, "D", side_value(D, side, "D"), "D")
    add_key(text, "model", side_value(model, side, "model"), "model")
    if ("parameters" %in% given_names) {
      add_key(text, "parameters", side_value(parameters, side, "parameters"), "parameters")
    }
    covariance <- if (side == "from") from_cov else to_cov
    if (!is.null(covariance)) {
      argument <- paste0(side, "_cov")
      label <- argument_label(if (side == "from") substitute(from_cov) else substitute(to_cov))
      files[[paste0(argument, ".csv")]] <- covariance_file(covariance, label, argument)
      add_line(text, paste0("covariance = \"", argument, ".csv\""), argument)
    }
    extra <- if (is.list(extra_columns)) extra_columns[[side]] else extra_columns
    if (!is.null(extra)) add_key(text, "extra_columns", extra, "extra_columns", array = TRUE)
    if (side == "from" && !is.null(abilities)) {
      files[["abilities.csv"]] <- table_file(abilities, argument_label(substitute(abilities)), "abilities",
                                             ids = TRUE, id_name = "id")
      add_line(text, "abilities = \"abilities.csv\"", "abilities")
    }
  }
  anchor_keys <- intersect(c("anchors", "ignore_case", "exclude"), given_names)
  if (length(anchor_keys) > 0) add_line(text, "[anchors]", anchor_keys[1])
  if ("ignore_case" %in% given_names) add_key(text, "ignore_case", ignore_case, "ignore_case")
  if (!is.null(exclude)) add_exclude(text, exclude)
  if ("anchors" %in% given_names && !is.null(anchors)) {
    if (is.data.frame(anchors)) {
      files[["anchors.csv"]] <- table_file(anchors, argument_label(substitute(anchors)), "anchors")
      add_line(text, "file = \"anchors.csv\"", "anchors")
    } else {
      if (!is.character(anchors) && !is.factor(anchors)) {
        stop_cclink("argument anchors: the ids present in both tables, or a data frame with columns from and to",
                    argument = "anchors")
      }
      add_line(text, "pairs = [", "anchors")
      ids <- as.character(anchors)
      for (k in seq_along(ids)) {
        add_line(text, paste0("  [", toml_string(ids[k]), ", ", toml_string(ids[k]), "],"), "anchors", k, ids[k])
      }
      add_line(text, "]", "anchors")
    }
  }
  add_line(text, "[link]", "")
  grid_keys <- c("weights", "points", "range", "mean", "sd")
  add_grid <- function(values, argument, file_stem, weights_label = NULL) {
    for (key in names(values)) {
      value <- values[[key]]
      where <- if (argument == "") key else paste0(argument, "$", key)
      if (key == "weights" && is.data.frame(value)) {
        name <- paste0(file_stem, ".csv")
        files[[name]] <<- table_file(value, if (is.null(weights_label)) where else weights_label, where)
        add_line(text, paste0("weights = \"", name, "\""), where)
      } else {
        add_key(text, key, value, where, array = key == "range")
      }
    }
  }
  for (key in c("method", "symmetric")) if (key %in% given_names) add_key(text, key, get(key), key)
  own_grid <- intersect(grid_keys, given_names)
  add_grid(stats::setNames(lapply(own_grid, function(key) get(key)), own_grid), "", "weights",
           argument_label(substitute(weights)))
  if ("fixA" %in% given_names) add_key(text, "fixA", fixA, "fixA")
  if ("start" %in% given_names) add_key(text, "start", start, "start", array = TRUE)
  for (scale in c("to_scale", "from_scale")) {
    values <- get(scale)
    if (is.null(values)) next
    if (!is.list(values) || is.data.frame(values) || is.null(names(values)) || any(names(values) == "")) {
      stop_cclink(sprintf("argument %s: a list of named grid keys (%s)", scale, paste(grid_keys, collapse = ", ")),
                  argument = scale)
    }
    add_line(text, paste0("[link.", scale, "]"), scale)
    add_grid(values, scale, paste0(scale, "_weights"))
  }
  if (!is.null(drift)) {
    if (!is.list(drift) || is.data.frame(drift) || (length(drift) > 0 && (is.null(names(drift)) || any(names(drift) == "")))) {
      stop_cclink("argument drift: a list of the [drift] keys (test, alpha, purify, min_anchors)", argument = "drift")
    }
    add_line(text, "[drift]", "drift")
    for (key in names(drift)) add_key(text, key, drift[[key]], paste0("drift$", key))
  }
  if (!is.null(abilities)) {
    # The reader carries abilities only toward an output; nothing is written.
    add_line(text, "[output]", "abilities")
    add_line(text, "abilities = \"abilities_on_to.csv\"", "abilities")
  }
  files[["link.toml"]] <- link_text_file(text, "link()")
  problem <- list(files = files, path = NULL, items = list(from = files[["from.csv"]]$frame),
                  abilities = if (!is.null(abilities)) files[["abilities.csv"]]$frame)
  new_link(problem, run_link(problem))
}

#' Run a link file
#'
#' Reads, checks and links a link file (TOML) as \code{cclink link FILE} does,
#' in process, and returns the link as \code{\link{link}} does, with the
#' equating when the file has an \code{[equate]} table; a network file (one
#' with \code{[[forms]]}) is linked as \code{\link{network}} does and gives
#' what it gives. The file's \code{[output]} files are not written.
#'
#' @param path The link file; the paths in it are relative to its folder.
#' @return An object of class \code{cclink_link} (see \code{\link{link}});
#'   with \code{[equate]}, its \code{equating} is the conversion table (see
#'   \code{\link{equate}}). For a network file, an object of class
#'   \code{cclink_network} (see \code{\link{network}}).
#' @examples
#' xy <- link_file(system.file("extdata", "mixed", "equating.toml", package = "cclink"))
#' summary(xy)
#' head(xy$equating)
#' @export
link_file <- function(path) {
  if (!is.character(path) || length(path) != 1 || is.na(path)) {
    stop_cclink("argument path: the name of a link file", argument = "path")
  }
  problem <- list(files = list(), path = path.expand(path), items = NULL)
  out <- run_link(problem)
  if (identical(out$kind, "network")) new_network(problem, out) else new_link(problem, out)
}

#' Equate the linked tests' scores
#'
#' IRT true-score and observed-score equating of the FROM test's raw scores
#' onto the TO test's raw-score scale (or the other way) after a link, by the A and K of its
#' chosen method: the link file's \code{[equate]} table, with its keys as
#' arguments and the same defaults and checks.
#'
#' @param x A \code{cclink_link} from \code{\link{link}} or
#'   \code{\link{link_file}}; its inputs are read and linked again with the
#'   equating.
#' @param direction \code{"from_to"}: the FROM test's scores as TO scores (the
#'   default); \code{"to_from"}: the TO test's scores as FROM scores.
#' @param true_score,observed_score Which equatings to make (both by default).
#' @param synthetic_weight The TO population's weight in the synthetic
#'   population, 0 to 1 (default 0.5).
#' @param to_population,from_population Lists of the population keys
#'   (\code{weights}: \code{"normal"}, \code{"quadrature"} or a data frame with
#'   columns \code{theta} and \code{weight}; \code{points}, \code{range},
#'   \code{mean}, \code{sd}); each default normal on 41 points over -4 to 4.
#' @return A data frame, one row per score of the test converted, with the
#'   conversion table's columns: \code{score}, \code{theta},
#'   \code{trueScore}, \code{trueScoreRule}, \code{observedScore},
#'   \code{fromProbability} (\code{toProbability} for \code{"to_from"}; the
#'   columns of an equating not asked for are left out), and when the link was
#'   given covariances of the item estimates \code{seTrueScore} and
#'   \code{seObservedScore}, each equivalent's standard error; its attribute
#'   \code{equating} holds the rest of the record's equating (moments,
#'   distributions, populations).
#' @examples
#' tables <- system.file("extdata", "mixed", package = "cclink")
#' form_x <- read.csv(file.path(tables, "form_x.csv"))
#' form_y <- read.csv(file.path(tables, "form_y.csv"))
#' xy <- link(form_x, form_y, D = 1.7, symmetric = TRUE, weights = "quadrature")
#' conversion <- equate(xy, from_population = list(weights = "quadrature"))
#' head(conversion)
#' @export
equate <- function(x, direction = "from_to", true_score = TRUE, observed_score = TRUE, synthetic_weight = 0.5,
                   to_population = list(), from_population = list()) {
  if (!inherits(x, "cclink_link")) stop_cclink("argument x: a link from link() or link_file()", argument = "x")
  given_names <- given_arguments(environment(), "x")
  values <- list(direction = direction, true_score = true_score, observed_score = observed_score,
                 synthetic_weight = synthetic_weight,
                 to_population = to_population, from_population = from_population)
  build <- function(dir) {
    files <- list()
    text <- new_link_text()
    add_line(text, "[equate]", "")
    for (key in intersect(c("direction", "true_score", "observed_score", "synthetic_weight"), given_names)) {
      add_key(text, key, values[[key]], key)
    }
    for (population in c("to_population", "from_population")) {
      keys <- values[[population]]
      if (!population %in% given_names) next
      unnamed <- length(keys) > 0 && (is.null(names(keys)) || any(names(keys) == ""))
      if (!is.list(keys) || is.data.frame(keys) || unnamed) {
        stop_cclink(sprintf("argument %s: a list of named population keys (weights, points, range, mean, sd)",
                            population), argument = population)
      }
      add_line(text, paste0("[equate.", population, "]"), population)
      for (key in names(keys)) {
        where <- paste0(population, "$", key)
        if (key == "weights" && is.data.frame(keys[[key]])) {
          path <- file.path(dir, paste0(population, ".csv"))
          files[[path]] <- table_file(keys[[key]], where, where)
          add_line(text, paste0("weights = ", toml_string(path)), where)
        } else {
          add_key(text, key, keys[[key]], where, array = key == "range")
        }
      }
    }
    files[[file.path(dir, "equate.toml")]] <- link_text_file(text, "equate()")
    list(files = files, path = file.path(dir, "equate.toml"))
  }
  out <- run_link(x$problem, build)
  conversion_table(out)
}

# ---- Running and reading back ---------------------------------------------

# Writes a problem's files into a scratch folder, runs its link file there (with
# the [equate] file that equate builds, when given), and returns the run's
# findings or signals its refusal as a cclink_error.
run_link <- function(problem, equate = NULL) {
  dir <- new_scratch()
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  maps <- list()
  write_files <- function(files, paths) {
    for (k in seq_along(files)) {
      writeBin(files[[k]]$bytes, paths[k])
      maps[[paths[k]]] <<- files[[k]]$map
    }
  }
  write_files(problem$files, file.path(dir, names(problem$files)))
  link_path <- if (is.null(problem$path)) file.path(dir, "link.toml") else problem$path
  equate_path <- ""
  if (!is.null(equate)) {
    built <- equate(dir)
    write_files(built$files, names(built$files))
    equate_path <- built$path
  }
  out <- cclink_run_(link_path, equate_path)
  if (out$status != "done") stop(refusal_condition(out, maps))
  # The record names a data frame where the reader named its scratch file.
  for (path in names(maps)) {
    shown <- if (maps[[path]]$kind == "table") sprintf("data frame `%s`", maps[[path]]$label) else maps[[path]]$label
    in_json <- sub("^\"(.*)\"$", "\\1", as.character(jsonlite::toJSON(shown, auto_unbox = TRUE)))
    out$json <- gsub(path, in_json, out$json, fixed = TRUE)
    out$report <- gsub(path, shown, out$report, fixed = TRUE)
  }
  out
}

# The [anchors] exclude key: one line an id, each with its reason when the
# exclusions are a data frame with columns id and reason.
add_exclude <- function(text, exclude, argument = "exclude") {
  if (is.data.frame(exclude)) {
    if (!all(c("id", "reason") %in% names(exclude))) {
      stop_cclink(sprintf("argument %s: a data frame of exclusions needs the columns id and reason", argument),
                  argument = argument)
    }
    ids <- as.character(exclude$id)
    reasons <- as.character(exclude$reason)
  } else if (is.character(exclude) || is.factor(exclude)) {
    ids <- as.character(exclude)
    reasons <- rep(NA_character_, length(ids))
  } else {
    stop_cclink(sprintf("argument %s: the ids to drop, or a data frame with columns id and reason", argument),
                argument = argument)
  }
  if (anyNA(ids)) stop_cclink(sprintf("argument %s holds NA: give the ids", argument), argument = argument)
  add_line(text, "exclude = [", argument)
  for (k in seq_along(ids)) {
    value <- toml_string(ids[k])
    if (!is.na(reasons[k])) value <- paste0("[", value, ", ", toml_string(reasons[k]), "]")
    add_line(text, paste0("  ", value, ","), argument, k, ids[k])
  }
  add_line(text, "]", argument)
}

# The names of the arguments that the call of the function whose frame is
# frame gave, besides those left out.
given_arguments <- function(frame, left_out) {
  names <- setdiff(names(formals(sys.function(sys.parent()))), left_out)
  names[!vapply(names, function(name) eval(call("missing", as.name(name)), frame), logical(1))]
}

# The summary's standard errors: the jackknife's over the anchors and, when
# covariances of the item estimates were given, the delta method's.
link_errors <- function(summary) {
  se <- list(anchors = c(A = number(summary$seA), K = number(summary$seK)))
  estimation <- summary$seEstimation
  if (!is.null(estimation)) {
    se$estimation <- c(A = number(estimation$A), K = number(estimation$K), covAK = number(estimation$covAK))
  }
  se
}

# A JSON value as a number (NULL as NA).
number <- function(value) if (is.null(value)) NA_real_ else as.double(value)
text_or_na <- function(value) if (is.null(value)) NA_character_ else as.character(value)

# The cells of a table the run wrote, as a data frame: the columns that the
# input data frame held as numbers, and any other column all of whose cells
# are numbers, as doubles read exactly; the rest as text.
read_written_table <- function(text, input = NULL) {
  cells <- utils::read.csv(text = text, colClasses = "character", check.names = FALSE, na.strings = character(),
                           stringsAsFactors = FALSE, encoding = "UTF-8")
  for (k in seq_along(cells)) {
    name <- names(cells)[k]
    original <- if (!is.null(input) && name %in% names(input)) input[[name]] else NULL
    if (!is.null(original) && !is.numeric(original)) {
      cells[[k]][cells[[k]] == "" & is.na(original)] <- NA_character_
      next
    }
    read <- cclink_numbers_(cells[[k]])
    if (!is.null(original) || (read$numbers && tolower(name) != "item" && !(k == 1 && name == ""))) {
      cells[[k]] <- if (is.integer(original) && all(read$values == round(read$values), na.rm = TRUE)) {
        as.integer(read$values)
      } else {
        read$values
      }
    }
  }
  cells
}

# A table carried onto the TO scale, in the input's own layout: ids back into
# the row names where the input had them there.
carried_table <- function(text, input, id_name) {
  if (is.null(input)) return(read_written_table(text))
  table <- read_written_table(text, input)
  if (!any(tolower(names(input)) == id_name)) {
    rownames(table) <- table[[1]]
    table <- table[-1]
  }
  table
}

conversion_table <- function(out) {
  table <- read_written_table(out$equating)
  record <- jsonlite::fromJSON(out$json, simplifyVector = FALSE)
  attr(table, "equating") <- record$equating
  table
}

new_link <- function(problem, out) {
  record <- jsonlite::fromJSON(out$json, simplifyVector = FALSE)
  summary <- record$summary
  methods <- do.call(rbind, lapply(names(record$methods), function(name) {
    method <- record$methods[[name]]
    data.frame(method = name, A = number(method$A), K = number(method$K), criterion = number(method$criterion),
               whyNot = text_or_na(method$whyNot), stringsAsFactors = FALSE)
  }))
  # The anchors the drift test flags in the link's (last) round, by FROM id.
  drift <- record$drift$anchors
  flagged_ids <- unlist(lapply(drift, function(anchor) if (isTRUE(anchor$flagged)) anchor$from))
  anchors <- do.call(rbind, lapply(record$anchors, function(pair) {
    data.frame(from = pair$from, to = pair$to, fromModel = pair$fromModel, toModel = pair$toModel,
               leaveOutA = number(pair$leaveOutA), leaveOutK = number(pair$leaveOutK),
               changeA = number(pair$changeA), changeK = number(pair$changeK),
               statisticA = number(pair$statisticA), statisticK = number(pair$statisticK),
               share = number(pair$share), flagged = pair$from %in% flagged_ids,
               flags = paste(unlist(pair$flags), collapse = " "), stringsAsFactors = FALSE)
  }))
  # Each warning's text, named by its key where the record gives one.
  warnings <- vapply(summary$warnings, function(w) if (is.list(w)) text_or_na(w$text) else as.character(w),
                     character(1))
  keys <- vapply(summary$warnings, function(w) if (is.list(w)) text_or_na(w$key) else NA_character_, character(1))
  if (any(!is.na(keys))) names(warnings) <- keys
  link <- structure(class = "cclink_link", list(
    title = text_or_na(record$title),
    method = text_or_na(summary$method),
    symmetric = isTRUE(record$setting$symmetric),
    A = number(summary$A),
    K = number(summary$K),
    se = link_errors(summary),
    methods = methods,
    anchors = anchors,
    items = carried_table(out$items, problem$items$from, "item"),
    abilities = if (nzchar(out$abilities)) carried_table(out$abilities, problem$abilities, "id") else NULL,
    warnings = warnings,
    setting = record$setting,
    curves = list(theta = out$curveTheta, to = out$curveTo, fromBefore = out$curveFromBefore,
                  fromAfter = out$curveFromAfter),
    equating = if (nzchar(out$equating)) conversion_table(out) else NULL,
    json = out$json,
    report = out$report,
    problem = problem))
  for (w in warnings) warning(structure(class = c("cclink_warning", "warning", "condition"),
                                        list(message = w, call = NULL)))
  link
}
