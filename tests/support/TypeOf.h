#pragma once

#include <typeindex>
#include <typeinfo>

namespace zorvik::testing_support {

// The dynamic class of *object, typeid(void) for none. typeid(*Call()) would evaluate the call inside typeid,
// where it reads as unevaluated, and throw for a null pointer instead of failing the comparison.
template <class T> std::type_index TypeOf(const T* object) {
    return object ? std::type_index(typeid(*object)) : std::type_index(typeid(void));
}

} // namespace zorvik::testing_support
