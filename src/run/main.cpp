// The program's entry: one linking run on a fresh run state.
#include <iostream>
#include <memory>

#include "run/run_driver.h"

int main() {
    std::ios::sync_with_stdio(false);
    // Default-initialised: the member initialisers clear every table once.
    std::unique_ptr<RunState> state(new RunState);
    return RunProgram(*state);
}
