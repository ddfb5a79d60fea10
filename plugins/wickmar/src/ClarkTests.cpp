/*
 * Checks that two CLARK database folders hold the same metafiles once their differing paths are
 * masked. The constructor reads the folder URLs and the prefix lists through init, and an error
 * set there makes report return at once. Otherwise report checks both folders and then calls
 * compareMetafiles for one name after another until the first error. The verdict travels through
 * stateInfo, not through the return value, which is ReportResult_Finished on every path.
 */
#include "ClarkTests.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace Zq {

const QStringList GTest_CompareClarkDatabaseMetafiles::DATABASE_METAFILES = {
    ".custom", ".custom.fileToAccssnTaxID", ".custom.fileToTaxIDs", ".custom_rejected", "files_excluded.txt", "targets.txt"};

namespace {

// Every prefix of the list, in order, replaced by the placeholder; an empty
// prefix puts the placeholder before each character and at the end, once.
QString replacePrefixes(QString line, const QStringList &prefixes, const QString &placeholder) {
    for (const QString &prefix : prefixes) {
        // Replaces each occurrence, not just one at the start of the line. The order matters: with
        // "/a" before "/a/b", the line "/a/b/x" becomes the placeholder plus "/b/x" and the second
        // prefix no longer matches. A longer prefix has to stand before a shorter one that it
        // contains.
        line.replace(prefix, placeholder);
    }
    return line;
}

}  // namespace

GTest_CompareClarkDatabaseMetafiles::GTest_CompareClarkDatabaseMetafiles(XMLTestFormat *tf, const QString &testName, GTest *cp,
                                                                         GTestEnvironment *env, const QList<GTest *> &subtasks,
                                                                         const QDomElement &el)
    : XmlTest(testName, cp, env, TaskFlags(0xC02), subtasks) {
    init(tf, el);
}

void GTest_CompareClarkDatabaseMetafiles::init(XMLTestFormat *, const QDomElement &el) {
    auto readUrl = [&](const QString &attribute, QString &url, const char *emptyError) {
        if (!checkNecessaryAttributeExistence(el, attribute)) {
            return false;
        }
        url = el.attribute(attribute);
        if (url.isEmpty()) {
            stateInfo.setError(emptyError);
            return false;
        }
        XMLTestUtils::replacePrefix(env, url);
        return true;
    };
    auto readPrefixes = [&](const QString &attribute, QStringList &prefixes) {
        if (!checkNecessaryAttributeExistence(el, attribute)) {
            return false;
        }
        // Empty parts are kept, so "a;;b" gives three prefixes, the middle one empty. The loop
        // variable is a copy because replacePrefix changes it in place.
        for (QString prefix : el.attribute(attribute).split(PREFIXES_SEPARATOR, Qt::KeepEmptyParts, Qt::CaseSensitive)) {
            XMLTestUtils::replacePrefix(env, prefix);
            prefixes << prefix;
        }
        return true;
    };
    // The || chain stops at the first attribute that fails, so later ones are not read and can't
    // replace its error.
    if (!readUrl(DATABASE1, database1Url, "Database 1 URL is empty") || !readUrl(DATABASE2, database2Url, "Database 2 URL is empty") ||
        !readPrefixes(DATABASE1_PREFIXES, database1Prefixes)) {
        return;
    }
    readPrefixes(DATABASE2_PREFIXES, database2Prefixes);
}

Task::ReportResult GTest_CompareClarkDatabaseMetafiles::report() {
    if (isCoR()) {
        return ReportResult_Finished;
    }
    const struct {
        QString url;
        const char *number;
    } databases[] = {{database1Url, "1"}, {database2Url, "2"}};
    // Both folders are checked before a file is opened, so that a wrong URL is reported as such
    // and not as an unreadable metafile.
    for (const auto &d : databases) {
        const QFileInfo info(d.url);
        if (!info.exists()) {
            stateInfo.setError(QString("Database %1 doesn't exist: '%2'").arg(d.number, d.url));
            return ReportResult_Finished;
        }
        if (!info.isDir()) {
            stateInfo.setError(QString("Database %1 is not a directory: '%2'").arg(d.number, d.url));
            return ReportResult_Finished;
        }
    }
    for (const QString &name : DATABASE_METAFILES) {
        compareMetafiles(name);
        if (hasError()) {
            break;
        }
    }
    return ReportResult_Finished;
}

void GTest_CompareClarkDatabaseMetafiles::compareMetafiles(const QString &name) {
    const QString path1 = database1Url + "/" + name;
    const QString path2 = database2Url + "/" + name;
    QFile file1(path1);
    if (!file1.open(QIODevice::ReadOnly)) {
        stateInfo.setError(QString("Can't open metafile '%1' for reading").arg(path1));
        return;
    }
    QFile file2(path2);
    if (!file2.open(QIODevice::ReadOnly)) {
        stateInfo.setError(QString("Can't open metafile '%1' for reading").arg(path2));
        return;
    }
    QTextStream stream1(&file1);
    QTextStream stream2(&file2);
    for (int lineNumber = 1;; ++lineNumber) {
        // Both ends are tested before either line is read. With three lines against four, the
        // first three pairs are compared and the fourth round finds just one stream at its end. A
        // differing line before that point is reported instead of the line count, and two empty
        // files are equal.
        const bool end1 = stream1.atEnd();
        const bool end2 = stream2.atEnd();
        if (end1 != end2) {
            stateInfo.setError(QString("Metafiles '%1' and '%2' have different number of lines").arg(path1, path2));
            return;
        }
        if (end1) {
            return;
        }
        // readLine drops the line ending, so files that differ just in "\n" and "\r\n" compare as
        // equal. Each side uses its own prefix list but the same placeholder, which is what makes
        // the masked paths match.
        const QString line1 = replacePrefixes(stream1.readLine(), database1Prefixes, DATABASE_PREFIX_PLACEHOLDER);
        const QString line2 = replacePrefixes(stream2.readLine(), database2Prefixes, DATABASE_PREFIX_PLACEHOLDER);
        if (line1 != line2) {
            // The lines are shown after masking, as they were compared. One arg call fills all
            // five markers in a single pass, so a "%1" within a path or a line stays as it is.
            stateInfo.setError(QString("Metafiles '%1' and '%2' differs at line %3: '%4' and '%5'")
                                   .arg(path1, path2, QString::number(lineNumber), line1, line2));
            return;
        }
    }
}

QList<XMLTestFactory *> ClarkTests::createTestFactories() {
    return {new GTest_CompareClarkDatabaseMetafiles::GTest_CompareClarkDatabaseMetafilesFactory()};
}

}  // namespace Zq
