// The program's entry: one linking run on a fresh run state.
#include <iostream>
#include <memory>

#include "run/run_driver.h"

int main() {
    std::ios::sync_with_stdio(false);
    auto state = std::make_unique<RunState>();
    return RunProgram(*state);
}
