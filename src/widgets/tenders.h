// The six tenders a POS document is paid or refunded with, in the order of the tender panel's fields.
#pragma once
#include <array>
#include <cstddef>

namespace till {

// The six tenders in the order of the dialog's fields.
enum class Tender { Cash, StoredValue, Bank, Insurance, WeChat, Alipay };
constexpr int kTenderCount = 6;

struct Tenders {
    std::array<double, kTenderCount> amount{};
    double& operator[](Tender t) { return amount[static_cast<size_t>(t)]; }
    double operator[](Tender t) const { return amount[static_cast<size_t>(t)]; }
    double sum() const;
    void clear() { amount.fill(0.0); }
};

} // namespace till
