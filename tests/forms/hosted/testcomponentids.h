/*
 * Names the class ids that the plugin's CreateInstance maps to its kinds of control. Each is a
 * function-local static, built on the first call, so the returned reference stays valid and no
 * initialisation order between source files matters.
 */
#pragma once
// The classes of the tests' component plugin.

#include "platform/core/guid.h"

namespace testcomponent {

inline const CLSID& FormKeptClsid() {
    static const CLSID id = MakeGuid("{C45F21DC-509A-414B-B425-01245195F758}");
    return id;
}
inline const CLSID& SingleClsid() {
    static const CLSID id = MakeGuid("{07A11F87-FDB1-460D-BBA4-C349859CBBB4}");
    return id;
}
inline const CLSID& ListClsid() {
    static const CLSID id = MakeGuid("{F12B5BDD-C338-4741-B1DE-F5A4F0F58E73}");
    return id;
}
inline const CLSID& BrokenClsid() {
    static const CLSID id = MakeGuid("{6AED7DAB-EEE0-430D-A0F2-DC8EF5CCCA8D}");
    return id;
}

inline const CLSID& AdaptedClsid() {
    static const CLSID id = MakeGuid("{4C3CE5C5-C70F-4AEE-A856-81E144FC7895}");
    return id;
}

}  // namespace testcomponent
