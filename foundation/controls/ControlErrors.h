// Exceptions the controls raise for calls that are wrong for their state.
#pragma once

#include <stdexcept>

namespace tavora {

// A call that the control cannot carry out in its present state or with
// that value (a negative tab width, buttons with side tabs).
class EInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An index outside a list.
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tavora
