# A call's arguments become a link file and its data frames CSV tables, in a
# scratch folder, so that the link file front end reads and checks them by its
# own rules. Every generated file keeps a map from its lines and columns back to
# the argument, data frame, row and column they came from, so that a refusal
# names what the user gave.

# An R condition of class cclink_error; fields name where the fault is.
cclink_error <- function(message, ..., call = NULL) {
  structure(class = c("cclink_error", "error", "condition"),
            c(list(message = message, call = call), list(...)))
}

stop_cclink <- function(message, ...) stop(cclink_error(message, ...))

# The label of an argument's expression, as the user wrote it.
argument_label <- function(expression) {
  paste(deparse(expression, width.cutoff = 500L), collapse = " ")
}

# A scratch folder for one run; its files are named by absolute path.
new_scratch <- function() {
  dir <- tempfile("cclink")
  dir.create(dir)
  normalizePath(dir, winslash = "/")
}

# ---- Tables ---------------------------------------------------------------

# The cells of one column as the table holds them: numbers as the shortest
# decimal that reads back to the same double, text quoted.
column_cells <- function(column, label, name) {
  if (is.factor(column)) column <- as.character(column)
  if (is.numeric(column) && !is.integer(column)) return(cclink_decimals_(as.double(column)))
  if (is.integer(column)) return(ifelse(is.na(column), "NA", as.character(column)))
  if (is.logical(column)) return(ifelse(is.na(column), "NA", ifelse(column, "TRUE", "FALSE")))
  if (is.character(column)) {
    column <- enc2utf8(column)
    broken <- which(grepl("[\r\n]", column))
    if (length(broken) > 0) {
      stop_cclink(sprintf("data frame `%s`, row %d, column %s: a cell holds a line break; a cell is one line",
                          label, broken[1], name),
                  data = label, row = broken[1], column = name)
    }
    return(ifelse(is.na(column), "", paste0("\"", gsub("\"", "\"\"", column, fixed = TRUE), "\"")))
  }
  stop_cclink(sprintf("data frame `%s`, column %s: a column holds numbers or text, not %s",
                      label, name, class(column)[1]),
              data = label, column = name)
}

# The data frame df as a CSV table. With ids = TRUE the table needs its rows'
# ids: a column id_name, or else the row names (as coef() gives them), written
# as a first column of that name. Returns the file's bytes, its map (its label, the name
# of each written column, the id of each row, its lines) and the data frame.
table_file <- function(df, label, argument, ids = FALSE, id_name = "item") {
  # A matrix with named columns, as coef(..., simplify = TRUE)$items gives
  # one, is the data frame of its columns.
  if (is.matrix(df) && !is.null(colnames(df))) df <- as.data.frame(df, stringsAsFactors = FALSE)
  if (!is.data.frame(df)) {
    stop_cclink(sprintf("argument %s: a data frame (or a matrix with named columns) is needed, not %s",
                        argument, class(df)[1]), argument = argument)
  }
  frame <- df
  names <- names(df)
  row_ids <- NULL
  if (ids) {
    id_column <- which(tolower(names) == id_name)
    if (length(id_column) == 0) {
      if (.row_names_info(df) < 0L && nrow(df) > 0) {
        stop_cclink(sprintf(paste0("data frame `%s` has no column %s and no row names to take as the ids; ",
                                   "give one or the other"), label, id_name),
                    data = label, column = id_name)
      }
      row_ids <- rownames(df)
      df <- cbind(stats::setNames(data.frame(row_ids, stringsAsFactors = FALSE), id_name), df)
      names <- c("row names", names)
    } else {
      row_ids <- as.character(df[[id_column[1]]])
    }
  }
  header <- names(df)
  cells <- mapply(column_cells, df, MoreArgs = list(label = label), name = names, SIMPLIFY = FALSE,
                  USE.NAMES = FALSE)
  lines <- paste0("\"", gsub("\"", "\"\"", enc2utf8(header), fixed = TRUE), "\"", collapse = ",")
  if (nrow(df) > 0) lines <- c(lines, do.call(paste, c(cells, sep = ",")))
  list(bytes = charToRaw(paste0(paste(lines, collapse = "\n"), "\n")),
       map = list(kind = "table", label = label, columns = names, ids = row_ids, lines = lines), frame = frame)
}

# A covariance matrix of item estimates as the covariance table: a header of
# its names and each row led by its name, as write.csv writes a matrix.
covariance_file <- function(matrix, label, argument) {
  if (!is.matrix(matrix) || !is.numeric(matrix)) {
    stop_cclink(sprintf("argument %s: a numeric matrix of the item estimates' covariances is needed, not %s",
                        argument, class(matrix)[1]), argument = argument)
  }
  if (is.null(rownames(matrix)) || is.null(colnames(matrix))) {
    stop_cclink(sprintf(paste0("argument %s: the covariance matrix needs the names ITEM.PARAM on both ",
                               "dimensions (dimnames), as vcov() gives them"), argument), argument = argument)
  }
  frame <- as.data.frame(unclass(matrix), stringsAsFactors = FALSE, optional = TRUE)
  colnames(frame) <- colnames(matrix)
  table_file(frame, label, argument, ids = TRUE, id_name = "")
}

# ---- The link file --------------------------------------------------------

toml_string <- function(text) {
  text <- enc2utf8(text)
  text <- gsub("\\", "\\\\", text, fixed = TRUE)
  text <- gsub("\"", "\\\"", text, fixed = TRUE)
  text <- gsub("\t", "\\t", text, fixed = TRUE)
  text <- gsub("\n", "\\n", text, fixed = TRUE)
  text <- gsub("\r", "\\r", text, fixed = TRUE)
  paste0("\"", text, "\"")
}

# An argument's value as a TOML value: numbers as the shortest decimal that
# reads back to the same double, one element alone or several as an array
# (always an array when array is TRUE). The front end checks what the value
# may be; here only what TOML cannot hold is refused.
toml_value <- function(value, argument, array = FALSE) {
  if (is.factor(value)) value <- as.character(value)
  if (length(value) == 0 || !(is.logical(value) || is.numeric(value) || is.character(value)) ||
      !is.null(dim(value))) {
    stop_cclink(sprintf("argument %s: a number, a string, true or false (or a vector of them) is needed",
                        argument), argument = argument)
  }
  if (anyNA(value)) stop_cclink(sprintf("argument %s holds NA: give a value", argument), argument = argument)
  text <- if (is.logical(value)) {
    ifelse(value, "true", "false")
  } else if (is.numeric(value)) {
    cclink_decimals_(as.double(value))
  } else {
    toml_string(value)
  }
  if (length(text) == 1 && !array) text else paste0("[", paste(text, collapse = ", "), "]")
}

# A link file under construction: its lines, and for each the argument (and
# element) it states.
new_link_text <- function() {
  env <- new.env()
  env$lines <- character()
  env$argument <- character()
  env$element <- integer()
  env$elementName <- character()
  env
}

add_line <- function(text, line, argument = "", element = NA_integer_, element_name = NA_character_) {
  text$lines <- c(text$lines, line)
  text$argument <- c(text$argument, argument)
  text$element <- c(text$element, element)
  text$elementName <- c(text$elementName, element_name)
}

add_key <- function(text, key, value, argument, array = FALSE) {
  if (is.null(value)) return(invisible())
  add_line(text, paste(key, "=", toml_value(value, argument, array)), argument)
}

# The value of D or model for one side: one value for both tests, or a vector
# named from and to.
side_value <- function(value, side, argument) {
  if (is.null(value)) return(NULL)
  if (is.null(names(value))) {
    if (length(value) != 1) {
      stop_cclink(sprintf("argument %s: one value for both tests, or c(from = , to = )", argument),
                  argument = argument)
    }
    return(value)
  }
  unknown <- setdiff(names(value), c("from", "to"))
  if (length(unknown) > 0) {
    stop_cclink(sprintf("argument %s: the names are from and to, not %s", argument,
                        paste(unknown, collapse = ", ")), argument = argument)
  }
  if (is.na(match(side, names(value)))) NULL else value[[side]]
}

# ---- Refusals ---------------------------------------------------------------

# The refusal of a run as an R condition, with each generated file named by
# what the user gave; files the user named keep their own places.
refusal_condition <- function(out, maps) {
  message <- out$message
  for (path in names(maps)) {
    map <- maps[[path]]
    shown <- if (map$kind == "table") sprintf("data frame `%s`", map$label) else map$label
    message <- gsub(path, shown, message, fixed = TRUE)
  }
  map <- maps[[out$file]]
  if (out$status == "data" && is.null(map)) {
    place <- out$file
    if (out$line > 0) place <- paste0(place, ":", out$line)
    if (out$line > 0 && out$column > 0) place <- paste0(place, ":", out$column)
    return(cclink_error(paste0(place, ": ", message), file = out$file, line = out$line, column = out$column,
                        status = out$status))
  }
  if (out$status == "failed") {
    # A link that gives no A and K still has its record, which says why.
    return(cclink_error(message, status = out$status, json = out$json, report = out$report))
  }
  if (out$status != "data") return(cclink_error(message, status = out$status))
  if (map$kind == "table") {
    row <- if (out$line > 1) out$line - 1 else NA_integer_
    id <- if (!is.na(row) && !is.null(map$ids) && row <= length(map$ids)) map$ids[row] else NA_character_
    cell <- out$column
    column <- if (cell > 0 && cell <= length(map$columns)) map$columns[cell] else NA_character_
    place <- sprintf("data frame `%s`", map$label)
    if (out$line == 1) place <- paste0(place, ", header")
    if (!is.na(row)) place <- paste0(place, sprintf(", row %d", row))
    if (!is.na(id)) place <- paste0(place, sprintf(" (id %s)", id))
    if (!is.na(column)) place <- paste0(place, ", column ", column)
    return(cclink_error(paste0(place, ": ", message), data = map$label, row = row, id = id, column = column,
                        status = out$status))
  }
  # A line of a generated link file: the argument it states.
  line <- out$line
  argument <- if (line > 0 && line <= length(map$argument)) map$argument[line] else ""
  place <- map$label
  if (nzchar(argument)) place <- paste0(place, ": argument ", argument)
  element <- if (line > 0 && line <= length(map$element)) map$element[line] else NA_integer_
  if (!is.na(element)) place <- paste0(place, sprintf(", element %d (%s)", element, map$elementName[line]))
  cclink_error(paste0(place, ": ", message), argument = if (nzchar(argument)) argument else NA_character_,
               row = element, status = out$status)
}

# The link file's bytes and map.
link_text_file <- function(text, label) {
  list(bytes = charToRaw(paste0(paste(text$lines, collapse = "\n"), "\n")),
       map = list(kind = "arguments", label = label, argument = text$argument, element = text$element,
                  elementName = text$elementName))
}
