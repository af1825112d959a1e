# FROM is TO carried back by A = 2, K = 0.5 (a * 2, (b - 0.5) / 2; nominal
# slopes * 2, intercepts + slope * 0.5), so that every method must find
# A = 2 and K = 0.5 and the carried FROM table gives TO's parameters back.
exact_to <- data.frame(
  item = c("T1", "T2", "T3", "T4", "T5", "T6"),
  model = c("3PL", "GRM", "NRM", "GPCM", "2PL", "2PL"),
  a = c(0.5, 0.5, NA, 0.5, 1, 1), b = c(1.5, NA, NA, NA, 0.5, 0.2), c = c(0.2, NA, NA, NA, NA, NA),
  b1 = c(NA, -1.5, NA, 0.5, NA, NA), b2 = c(NA, 2.5, NA, 1.5, NA, NA),
  a1 = c(NA, NA, -0.5, NA, NA, NA), a2 = c(NA, NA, 0.5, NA, NA, NA),
  c1 = c(NA, NA, 0.25, NA, NA, NA), c2 = c(NA, NA, -0.25, NA, NA, NA),
  stringsAsFactors = FALSE)
exact_from <- data.frame(
  item = c("F1", "F2", "F3", "F4", "F5", "F6"),
  model = c("3PL", "GRM", "NRM", "GPCM", "2PL", "2PL"),
  a = c(1, 1, NA, 1, 2, 1), b = c(0.5, NA, NA, NA, 0, 0.3), c = c(0.2, NA, NA, NA, NA, NA),
  b1 = c(NA, -1, NA, 0, NA, NA), b2 = c(NA, 1, NA, 0.5, NA, NA),
  a1 = c(NA, NA, -1, NA, NA, NA), a2 = c(NA, NA, 1, NA, NA, NA),
  c1 = c(NA, NA, 0, NA, NA, NA), c2 = c(NA, NA, 0, NA, NA, NA),
  stringsAsFactors = FALSE)
exact_pairs <- data.frame(from = paste0("F", 1:5), to = paste0("T", 1:5))

mixed_dir <- system.file("extdata", "mixed", package = "cclink")
form_x <- utils::read.csv(file.path(mixed_dir, "form_x.csv"), stringsAsFactors = FALSE)
form_y <- utils::read.csv(file.path(mixed_dir, "form_y.csv"), stringsAsFactors = FALSE)
