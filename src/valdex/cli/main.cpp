/*
 * Process entry, which hands over to the program's own main.
 */
#include "valdex/cli/cli.h"

int main(int argc, char** argv) {
    return valdex::cli::main(argc, argv);
}
