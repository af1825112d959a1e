// The equating after a link file's link, for every way in that reads a link
// file: both equatings of every FROM and TO item and, where a test's
// covariances are given, the standard error of every equivalent.
#include "equating/equating_errors.h"
#include "linkfile/link_file.h"
#include "linking/estimation_errors.h"

EquatingResult LinkEquating(const LinkFile& link, const LinkInputs& inputs, double A, double K) {
    EquatingResult result = Equate(link.equate, inputs.from.items, inputs.to.items, A, K);
    if (inputs.fromCovariance.given || inputs.toCovariance.given) {
        const LinkJacobian jacobian = CurveMethodJacobian(inputs.problem, inputs.problem.criterion, A, K);
        EquatingStandardErrors(link.equate, inputs.from.items, inputs.to.items, A, K, jacobian,
                               {&inputs.fromCovariance, inputs.fromAnchorRows},
                               {&inputs.toCovariance, inputs.toAnchorRows}, result);
    }
    return result;
}
