#include "cardtx/session.h"

namespace trelda {

SessionState& session() {
    static SessionState s;
    return s;
}

}  // namespace trelda
