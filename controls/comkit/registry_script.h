// Registry scripts (resource type "REGISTRY") in the usual .rgs form, for
// keys under HKCR:
//
//   HKCR
//   {
//       NoRemove CLSID                         never removed, only its subkeys
//       {
//           ForceRemove {...} = s 'Name'       removed whole before it is written
//           {
//               InprocServer32 = s '%MODULE%'  %MODULE%: the library's path
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// Only string values. Removal deletes every key not marked NoRemove, with
// all below it.
#pragma once

#include <windows.h>

namespace comkit {

// Runs the script of resource REGISTRY <id> of this library.
HRESULT runRegistryScript(UINT id, bool install);

}  // namespace comkit
