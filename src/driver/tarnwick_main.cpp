/*
 * Passes the command line to tarnwick_main and returns its exit status.
 */
#include "driver/start.hpp"

int main(int argc, char** argv) { return tarnwick::tarnwick_main(argc, argv); }
