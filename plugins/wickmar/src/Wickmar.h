// Tool descriptions of the CLARK framework: the classifiers CLARK and CLARK-l,
// the database build script builddb.sh and its three helper programs, all
// started directly (no runner tool). The registry owns them.
#pragma once
#include <zq/ExternalTool.h>

namespace Zq {

class Wickmar : public ExternalTool {
    Q_OBJECT
public:
    Wickmar(const QString &id, const QString &name, const QString &path);

    // The six tools, in order, and the toolkit text; the registry owns them.
    static void registerTools(ExternalToolRegistry *registry);
    static void unregisterTools(ExternalToolRegistry *registry);

    // ET_ is "external tool": ET_X is the tool's shown name, ET_X_ID its
    // registry id. ACCSSN_TAX_ID: accession to taxon id; FILES_TO_TAX_NODES:
    // reference files to taxonomy nodes; TARGETS_DEF: the targets definition.
    static inline const QString CLARK_GROUP = "CLARK";
    static inline const QString ET_CLARK = "CLARK";
    static inline const QString ET_CLARK_ID = "TLKIT_CLARK";
    static inline const QString ET_CLARK_L = "CLARK-l";
    static inline const QString ET_CLARK_L_ID = "TLKIT_CLARK_L";
    static inline const QString ET_CLARK_GET_ACCSSN_TAX_ID = "getAccssnTaxID";
    static inline const QString ET_CLARK_GET_ACCSSN_TAX_ID_ID = "TLKIT_CLARK_GET_ACCSSN_TAX_ID";
    static inline const QString ET_CLARK_GET_FILES_TO_TAX_NODES = "getfilesToTaxNodes";
    static inline const QString ET_CLARK_GET_FILES_TO_TAX_NODES_ID = "TLKIT_CLARK_GET_FILES_TO_TAX_NODES";
    static inline const QString ET_CLARK_GET_TARGETS_DEF = "getTargetsDef";
    static inline const QString ET_CLARK_GET_TARGETS_DEF_ID = "TLKIT_CLARK_GET_TARGETS_DEF";
    static inline const QString ET_CLARK_BUILD_SCRIPT = "builddb.sh";
    static inline const QString ET_CLARK_BUILD_SCRIPT_ID = "TLKIT_CLARK_BUILD_DB";
};

}  // namespace Zq
