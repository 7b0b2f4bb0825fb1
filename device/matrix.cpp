/*
 * Builds identity matrices and multiplies 4 x 4 matrices, row of a by column of b, so swapping the
 * arguments changes the product.
 */
#include "device/device.h"

Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = sum;
        }
    }
    return out;
}

Matrix IdentityMatrix() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}
