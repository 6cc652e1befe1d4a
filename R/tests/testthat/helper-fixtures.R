# The result files the programs write, made by tests/readers/make_fixtures.sh
# (committed as tests/readers/fixtures in the source tree). R CMD check runs
# the tests away from the source tree, so the folder is named by
# TARNWICK_FIXTURES; without it the tests that need it are skipped.
fixtures <- function() {
  folder <- Sys.getenv("TARNWICK_FIXTURES")
  if (!nzchar(folder)) skip("TARNWICK_FIXTURES names no folder of fixtures")
  if (!dir.exists(folder)) stop("TARNWICK_FIXTURES: no folder ", folder)
  normalizePath(folder)
}
fixture <- function(name) file.path(fixtures(), name)

# A small file for the cases no real output shows.
write_lines <- function(lines, ending) {
  prefix <- tempfile("run")
  writeLines(lines, paste0(prefix, ending))
  prefix
}
