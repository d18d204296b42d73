#include "periphery/program_state.hpp"

namespace vorlan {

ProgramState& Program() {
    static ProgramState state;
    return state;
}

} // namespace vorlan
