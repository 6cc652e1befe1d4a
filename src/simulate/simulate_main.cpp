/*
 * Passes the arguments and standard streams to simulate_main, returning its status.
 */
#include <iostream>

#include "simulate/simulate_run.hpp"

int main(int argc, char** argv) { return tarnwick::simulate_main(argc, argv, std::cout, std::cerr); }
