// valdex-pack SRC_DIR OUT_DIR [options]: makes the payload of a valdex installer.
#include "brix/os/process.h"
#include "tools/pack/pack_command.h"

int main(int argc, char** argv) {
    return valdex::pack::run_pack(brix::os::arguments(argc, argv));
}
