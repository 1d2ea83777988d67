// The object-properties command: which window edits an object, by its kind
// and, for small objects, its subtype (record byte 4). One row per kind the
// command serves; a kind without a row has no properties window here.
#pragma once

#include <functional>
#include <span>

#include "foundation/u3Const.h"

namespace tavora {

class TMainForm;
class TOKWoggetto;

struct TObjectPropertiesRow {
    TOggettiHel kind;
    int subtype;  // record byte 4; -1 for any
    void (*edit)(TMainForm& form, TOKWoggetto& object);
};

std::span<const TObjectPropertiesRow> ObjectPropertiesRows();
// The row that edits the object, or nullptr.
const TObjectPropertiesRow* ObjectPropertiesRowFor(const TOKWoggetto& object);

}  // namespace tavora
