// Every form onto the base at once by Haberman's least squares over the items
// that two or more forms share: log(D a_jt) = alpha_j + log A_t over the
// slopes, then A_t b_jt + K_t = beta_j over every location (b, boundary,
// step), the base held at (1, 0); nominal items take no part, nor do the
// slopes of 1PL and PCM items (their slope is the model's, not an estimate).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mixed/mixed_items.h"

// An item of a form: the form's index and the item's index in its table.
struct JointMember {
    std::int32_t form = 0;
    std::int32_t item = 0;
};

struct JointProblem {
    std::vector<std::vector<MixedItem>> forms;   // each form's items
    std::vector<std::vector<JointMember>> common; // each common item: its members in two or more forms
    std::int32_t base = 0;
    bool fixA = false;   // every A held at 1
};

// A and K of every form (Out, the base's 1 and 0) with common item leftOut
// (-1: none) left out. False (whyNot, Out) when a form's A or K is not
// determined (its common items carry no slope, or no location, that joins it).
bool HabermanCoefficients(const JointProblem& problem, std::int32_t leftOut, std::vector<double>& A,
                          std::vector<double>& K, std::string& whyNot);
