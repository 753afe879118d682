#pragma once

// Adds amounts as the decimals they were written as, not as binary fractions, so a total of
// many receipts neither drifts nor rounds the wrong way at the cent (1.005 rounds to 1.01).
// Each amount is taken at its shortest decimal text; when a sum outgrows the exact range it
// carries on as a plain floating-point sum.

namespace Brenwick {

class DecimalSum
{
public:
    // Amounts that are not finite are the caller's to leave out.
    void add(double amount);

    // The sum as the nearest floating-point number.
    double value() const;
    // The sum to two decimal places, halves away from zero.
    double roundedToCents() const;

    // One amount to two decimal places, halves away from zero.
    static double roundToCents(double amount);

private:
    __extension__ typedef __int128 Units;

    Units m_units = 0; // The exact sum is m_units / 10^m_scale.
    int m_scale = 0;
    bool m_isExact = true;
    double m_approximate = 0;
};

} // namespace Brenwick
