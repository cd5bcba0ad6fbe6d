// Eigen as the fits use it: the same operations in the same order on every
// host and machine, so that a fit gives the same bits wherever it runs.
// Eigen would size the blocks of its matrix products from the caches it
// finds on the processor, and sum in lanes as wide as the compiler allows;
// here it takes fixed block sizes and scalar code.
#ifndef TOOLBOX_FITTING_EIGEN_HPP
#define TOOLBOX_FITTING_EIGEN_HPP

#define EIGEN_NO_CPUID
#define EIGEN_DONT_VECTORIZE
#define EIGEN_DONT_PARALLELIZE
#define EIGEN_MPL2_ONLY

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

namespace fitting {

typedef Eigen::MatrixXd Matrix;
typedef Eigen::VectorXd Vector;
typedef Eigen::Index Index;

} // namespace fitting

#endif
