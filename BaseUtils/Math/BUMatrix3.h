// 3x3 float matrix, rows of three, row-vector convention like BUMatrix.
#pragma once

class BUMatrix3 {
public:
    void SetIdentity();

    // out = transpose. out may be this.
    void Transpose(BUMatrix3& out) const;
    // out = b x this: b applied first (the opposite order to BUMatrix::Multiply). out may be
    // this or b.
    void Multiply(BUMatrix3& out, const BUMatrix3& b) const;
    // out = every element times s.
    void Multiply(BUMatrix3& out, float s) const;
    // out = adjugate / determinant; a zero determinant gives the zero matrix. out may be this.
    void Invert(BUMatrix3& out) const;

    float m[3][3];
};
