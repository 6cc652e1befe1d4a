/*
 * Hands the command line and the standard streams to report_main, whose result becomes the exit
 * status.
 */
#include <iostream>

#include "report/report_run.hpp"

int main(int argc, char** argv) { return tarnwick::report_main(argc, argv, std::cout, std::cerr); }
