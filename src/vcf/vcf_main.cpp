/*
 * Hands the arguments and standard streams to vcf_main and returns its status.
 */
#include <iostream>

#include "vcf/vcf_command.hpp"

int main(int argc, char** argv) { return tarnwick::vcf_main(argc, argv, std::cout, std::cerr); }
