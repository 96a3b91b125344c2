/*
 * Checks the kmath vector and matrix functions against hand-worked numbers and a plain reference
 * product. Matrices are 16 floats stored column by column, and points are multiplied as column
 * vectors, so in a product the right-hand matrix acts first. Many functions answer their output
 * pointer, and the inverse and perspective functions answer null on impossible input without
 * touching the output. The tests fill outputs with a sentinel to see that, and pass the same
 * object as input and output where this is allowed. Results that need no rounding are compared
 * with a tolerance of 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kmath/kmath.h"

namespace {

// Takes the values in storage order, so each group of four is a column and not a row. Give exactly
// 16: fewer leave elements unset, more write past the array.
kmMat4 make(std::initializer_list<float> values)
{
    kmMat4 m;
    int i = 0;
    for (float v : values) {
        m.mat[i++] = v;
    }
    return m;
}

void expectMatNear(const kmMat4& got, const kmMat4& want, float tol = 1e-5f)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(got.mat[i], want.mat[i], tol) << "element " << i;
    }
}

// Reference product straight from the definition.
kmMat4 reference(const kmMat4& a, const kmMat4& b)
{
    kmMat4 out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                // Element (row, column) lies at column * 4 + row, so k runs along row r of a and
                // down column c of b.
                sum += a.mat[k * 4 + r] * b.mat[c * 4 + k];
            }
            out.mat[c * 4 + r] = sum;
        }
    }
    return out;
}

kmMat4 identityMat4()
{
    kmMat4 m;
    kmMat4Identity(&m);
    return m;
}

} // namespace

TEST(Mat4Test, ScalarsAndVectors)
{
    EXPECT_EQ(kmSQR(-3.0f), 9.0f);
    // The function uses this short constant, not full pi / 180, and the exact comparison holds
    // only with the same one.
    EXPECT_EQ(kmDegreesToRadians(180.0f), 180.0f * 0.017453f);

    kmVec3 a, b, out;
    kmVec3Fill(&a, 1, 2, 3);
    kmVec3Fill(&b, 4, 5, 6);
    // (1, 2, 3) x (4, 5, 6) = (-3, 6, -3).
    kmVec3Cross(&out, &a, &b);
    EXPECT_EQ(out.x, 2 * 6 - 5 * 3);
    EXPECT_EQ(out.y, 4 * 3 - 6 * 1);
    EXPECT_EQ(out.z, 1 * 5 - 4 * 2);
    kmVec3Subtract(&out, &b, &a);
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.z, 3);
    kmVec3Fill(&a, 0, 3, 4);
    EXPECT_EQ(kmVec3Length(&a), 5);
    // Input and output are the same vector, so the length has to be taken before any component is
    // overwritten. (0, 3, 4) has length 5.
    kmVec3Normalize(&a, &a);
    EXPECT_FLOAT_EQ(a.y, 0.6f);
    EXPECT_FLOAT_EQ(a.z, 0.8f);
    kmVec3Assign(&out, &a);
    EXPECT_EQ(out.z, a.z);
    // Assigning a vector to itself is allowed, whereas kmMat4Assign stops the program in that
    // case.
    EXPECT_EQ(kmVec3Assign(&out, &out), &out);

    kmMat4 m = make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    kmVec4 v, t;
    // (1, 0, 0, 1) picks out the first column plus the last, hence 1 + 13 for x.
    kmVec4Fill(&v, 1, 0, 0, 1);
    kmVec4Transform(&t, &v, &m);
    EXPECT_EQ(t.x, 1 + 13);
    EXPECT_EQ(t.y, 2 + 14);
    EXPECT_EQ(t.z, 3 + 15);
    EXPECT_EQ(t.w, 4 + 16);

    // Homogeneous divide.
    kmMat4 s;
    kmMat4Scaling(&s, 2, 2, 2);
    // With w = 2 the scaled point (6, 8, 10) is divided back to (3, 4, 5).
    s.mat[15] = 2;
    kmVec3Fill(&a, 3, 4, 5);
    kmVec3TransformCoord(&out, &a, &s);
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.y, 4);
    EXPECT_EQ(out.z, 5);
}

TEST(Mat4Test, MultiplyIsColumnMajorAndAliasSafe)
{
    kmMat4 m = make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // Small whole numbers and halves keep each product and sum exact in a float, so the order of
    // the additions cannot matter and a tolerance of 0 is fair.
    kmMat4 n = make({2, 0, 1, 0, -1, 3, 0, 1, 0, 0.5f, 2, 0, 4, -2, 1, 1});
    kmMat4 want = reference(m, n);

    kmMat4 out;
    kmMat4Multiply(&out, &m, &n);
    expectMatNear(out, want, 0);

    // The output is also an input here. Writing elements straight into it would spoil values still
    // needed for later ones, so the product must be built elsewhere first.
    kmMat4 alias1 = m;
    kmMat4Multiply(&alias1, &alias1, &n);
    expectMatNear(alias1, want, 0);

    kmMat4 alias2 = n;
    kmMat4Multiply(&alias2, &m, &alias2);
    expectMatNear(alias2, want, 0);

    // Translation then scaling applied to a point: m1 x m2 applies m2 first.
    kmMat4 tr, sc, both;
    kmMat4Translation(&tr, 10, 0, 0);
    kmMat4Scaling(&sc, 2, 3, 4);
    kmMat4Multiply(&both, &tr, &sc);
    // The point is scaled to (2, 3, 4) and then moved to (12, 3, 4); the other order would give x
    // = (1 + 10) * 2 = 22.
    kmVec3 p = {1, 1, 1}, q;
    kmVec3TransformCoord(&q, &p, &both);
    EXPECT_EQ(q.x, 12);
    EXPECT_EQ(q.y, 3);
    EXPECT_EQ(q.z, 4);
}

TEST(Mat4Test, AssignToItselfStops)
{
    kmMat4 m = identityMat4();
    kmMat4 copy;
    EXPECT_EQ(kmMat4Assign(&copy, &m), &copy);
    expectMatNear(copy, m, 0);
    EXPECT_DEATH(kmMat4Assign(&m, &m), "You have tried to self-assign");
}

TEST(Mat4Test, InverseOfTranslationAndGeneralMatrix)
{
    kmMat4 t, inv;
    kmMat4Translation(&t, 1, 2, 3);
    ASSERT_EQ(kmMat4Inverse(&inv, &t), &inv);
    kmMat4 want;
    kmMat4Translation(&want, -1, -2, -3);
    expectMatNear(inv, want, 0);

    // A general matrix that needs pivoting (zero on the diagonal).
    kmMat4 g = make({0, 2, 1, 0, 1, 0, 0, 3, 4, 1, 0, 0, 0, 0, 5, 1});
    ASSERT_NE(kmMat4Inverse(&inv, &g), nullptr);
    kmMat4 prod;
    // Multiplying from both sides shows that the result is a true inverse.
    kmMat4Multiply(&prod, &g, &inv);
    expectMatNear(prod, identityMat4(), 1e-5f);
    kmMat4Multiply(&prod, &inv, &g);
    expectMatNear(prod, identityMat4(), 1e-5f);

    // In-place inversion.
    kmMat4 self = g;
    ASSERT_EQ(kmMat4Inverse(&self, &self), &self);
    // The same steps on the same numbers must give the same bits, so working in place may not
    // differ at all.
    expectMatNear(self, inv, 0);
}

TEST(Mat4Test, SingularInverseIsNullAndLeavesOutput)
{
    const kmMat4 sentinel = make({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    // Four ways to have no inverse. In the dependent case the second column is twice the first, so
    // no zero is visible until elimination has begun.
    struct Case {
        const char* what;
        kmMat4 m;
    } cases[] = {
        // Row 1 (elements 1, 5, 9, 13) all zero.
        {"zero row", make({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"zero column", make({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 1, 1, 1})},
        {"dependent columns", make({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0})},
        {"all zero", make({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        // A fresh sentinel for each case shows that a failed inversion writes nothing, not even
        // partial results.
        kmMat4 out = sentinel;
        EXPECT_EQ(kmMat4Inverse(&out, &c.m), nullptr) << c.what;
        expectMatNear(out, sentinel, 0);
    }
}

TEST(Mat4Test, RotationAboutAxis)
{
    kmVec3 axis = {0, 0, 5}; // normalised inside
    kmMat4 r;
    // The angle is in radians here, while kmGLRotatef takes degrees. A positive turn about z takes
    // x to y, and one about x takes y to z.
    kmMat4RotationAxisAngle(&r, &axis, 1.5707963f);
    kmVec3 x = {1, 0, 0}, out;
    kmVec3TransformCoord(&out, &x, &r);
    EXPECT_NEAR(out.x, 0, 1e-6);
    EXPECT_NEAR(out.y, 1, 1e-6);
    EXPECT_NEAR(out.z, 0, 1e-6);

    kmVec3 xAxis = {1, 0, 0}, y = {0, 1, 0};
    kmMat4RotationAxisAngle(&r, &xAxis, 1.5707963f);
    kmVec3TransformCoord(&out, &y, &r);
    EXPECT_NEAR(out.y, 0, 1e-6);
    EXPECT_NEAR(out.z, 1, 1e-6);
}

TEST(Mat4Test, Projections)
{
    kmMat4 p;
    const kmMat4 sentinel = make({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});

    kmMat4 out = sentinel;
    // Equal near and far planes, a zero field of view and a zero aspect ratio would each lead to a
    // division by zero, so they are refused before anything is written.
    EXPECT_EQ(kmMat4PerspectiveProjection(&out, 60, 1.5f, 10, 10), nullptr);
    EXPECT_EQ(kmMat4PerspectiveProjection(&out, 0, 1.5f, 1, 10), nullptr);
    EXPECT_EQ(kmMat4PerspectiveProjection(&out, 60, 0, 1, 10), nullptr);
    expectMatNear(out, sentinel, 0);

    ASSERT_EQ(kmMat4PerspectiveProjection(&p, 60, 2, 1, 11), &p);
    // Half of the 60 degrees, converted with the library's own short constant so that the
    // cotangents agree.
    const double r = 30 * 0.017453f;
    const float cot = static_cast<float>(std::cos(r) / std::sin(r));
    EXPECT_NEAR(p.mat[0], cot / 2, 1e-6);
    EXPECT_NEAR(p.mat[5], cot, 1e-6);
    // -(far + near) / (far - near) = -(11 + 1) / (11 - 1). Element 14 is -2 * far * near / (far -
    // near).
    EXPECT_FLOAT_EQ(p.mat[10], -12.0f / 10);
    EXPECT_EQ(p.mat[11], -1);
    EXPECT_FLOAT_EQ(p.mat[14], -2.0f * 11 / 10);
    EXPECT_EQ(p.mat[15], 0);
    EXPECT_EQ(p.mat[1], 0);

    kmMat4OrthographicProjection(&p, 0, 640, 0, 960, -1024, 1024);
    kmVec3 corner = {640, 960, 0}, o;
    kmVec3TransformCoord(&o, &corner, &p);
    EXPECT_FLOAT_EQ(o.x, 1);
    EXPECT_FLOAT_EQ(o.y, 1);
    EXPECT_FLOAT_EQ(o.z, 0);
    // The view looks down minus z, so near = -1024 is the plane z = 1024, which maps to -1.
    kmVec3 origin = {0, 0, 1024};
    kmVec3TransformCoord(&o, &origin, &p);
    EXPECT_FLOAT_EQ(o.x, -1);
    EXPECT_FLOAT_EQ(o.y, -1);
    EXPECT_FLOAT_EQ(o.z, -1);
}

TEST(Mat4Test, LookAtMovesEyeToOriginLookingDownMinusZ)
{
    // The up vector has length 3 on purpose: unless it is normalised, the 10-unit offsets below
    // would not come out as 10.
    kmVec3 eye = {320, 480, 831}, center = {320, 480, 0}, up = {0, 3, 0};
    kmMat4 v;
    kmMat4LookAt(&v, &eye, &center, &up);

    kmVec3 out;
    kmVec3TransformCoord(&out, &center, &v);
    EXPECT_NEAR(out.x, 0, 1e-3);
    EXPECT_NEAR(out.y, 0, 1e-3);
    EXPECT_NEAR(out.z, -831, 1e-3);

    kmVec3 above = {320, 490, 0};
    kmVec3TransformCoord(&out, &above, &v);
    EXPECT_NEAR(out.y, 10, 1e-3);
    kmVec3 right = {330, 480, 0};
    kmVec3TransformCoord(&out, &right, &v);
    EXPECT_NEAR(out.x, 10, 1e-3);
}
