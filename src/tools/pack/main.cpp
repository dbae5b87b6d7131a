// valdex-pack SRC_DIR OUT_DIR [options]: makes the payload of a valdex installer.
#include "tools/pack/pack_command.h"

int main(int argc, char** argv) {
    return valdex::pack::run_pack(std::vector<std::string>(argv + 1, argv + argc));
}
