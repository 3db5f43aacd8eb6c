#include "pf_rules.h"

#include "pf_failure.h"
#include "rule_addresses.h"

#include "platform/exempted_program.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace Pf {

namespace {

// Normalisation, translation and loading statements of a system ruleset that the table has no
// use for.
const QStringList kIgnoredInMain{QStringLiteral("scrub-anchor"), QStringLiteral("nat-anchor"),
                                 QStringLiteral("rdr-anchor"),   QStringLiteral("dummynet-anchor"),
                                 QStringLiteral("load"),         QStringLiteral("set"),
                                 QStringLiteral("scrub")};

QStringList tokens(QString line)
{
    for (const auto c : {QLatin1Char('{'), QLatin1Char('}'), QLatin1Char(',')})
        line.replace(c, QStringLiteral(" ") + c + QStringLiteral(" "));
    auto pieces = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    pieces.removeAll(QStringLiteral(","));
    return pieces;
}

QString unquoted(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

class RuleParser {
public:
    explicit RuleParser(QStringList tokens)
        : m_tokens(std::move(tokens))
    {
    }

    std::optional<Rule> parse()
    {
        Rule rule;
        const auto action = take();
        if (action == QLatin1String("pass")) {
            rule.pass = true;
        } else if (action == QLatin1String("block")) {
            rule.pass = false;
            if (peek() == QLatin1String("drop") || peek() == QLatin1String("return"))
                take();
        } else {
            return std::nullopt;
        }
        if (peek() == QLatin1String("in") || peek() == QLatin1String("out"))
            rule.out = take() == QLatin1String("out");
        if (peek() == QLatin1String("quick")) {
            take();
            rule.quick = true;
        }
        if (peek() == QLatin1String("on")) {
            take();
            rule.interface = take();
            if (rule.interface.isEmpty())
                return std::nullopt;
        }
        if (peek() == QLatin1String("proto")) {
            take();
            if (peek() == QLatin1String("{")) {
                take();
                while (!atEnd() && peek() != QLatin1String("}"))
                    rule.protocols.append(take());
                if (take() != QLatin1String("}"))
                    return std::nullopt;
            } else {
                rule.protocols.append(take());
            }
            for (const auto& protocol : std::as_const(rule.protocols)) {
                if (protocol != QLatin1String("tcp") && protocol != QLatin1String("udp"))
                    return std::nullopt;
            }
        }
        if (peek() == QLatin1String("all")) {
            take();
        } else {
            if (peek() == QLatin1String("from") && !endpoint(rule.from))
                return std::nullopt;
            if (peek() == QLatin1String("to") && !endpoint(rule.to))
                return std::nullopt;
        }
        if ((rule.from.port || rule.to.port) && rule.protocols.isEmpty())
            return std::nullopt;
        if (peek() == QLatin1String("user")) {
            take();
            bool ok = false;
            rule.user = take().toUInt(&ok);
            if (!ok)
                return std::nullopt;
            if (peek() == QLatin1String("program")) {
                take();
                rule.program = QUrl::fromPercentEncoding(unquoted(take()).toUtf8());
            }
        }
        if (!atEnd())
            return std::nullopt;
        return rule;
    }

private:
    bool endpoint(Endpoint& endpoint)
    {
        take();
        endpoint.word = m_at;
        endpoint.address = take();
        if (endpoint.address.isEmpty() || endpoint.address == QLatin1String("port"))
            return false;
        if (peek() == QLatin1String("port")) {
            take();
            bool ok = false;
            endpoint.port = take().toUShort(&ok);
            return ok;
        }
        return true;
    }

    QString peek() const { return atEnd() ? QString() : m_tokens[m_at]; }
    QString take() { return atEnd() ? QString() : m_tokens[m_at++]; }
    bool atEnd() const { return m_at >= m_tokens.size(); }

    QStringList m_tokens;
    qsizetype m_at = 0;
};

// Whoever wrote the rule, it lets out one application, not a system folder's programs nor
// everything an interpreter runs; the path is judged as its file stands now.
bool isRefusedProgram(const Rule& rule)
{
    return rule.program && ExemptedProgram::refusalOf(*rule.program) != ExemptedProgram::Refusal::none;
}

bool isAnchorReference(const QStringList& pieces)
{
    return !pieces.isEmpty() && pieces.first() == QLatin1String("anchor")
        && (pieces.size() == 2 || (pieces.size() == 3 && pieces[2] == QLatin1String("all")));
}

// The network family an address or a network of a rule belongs to; none for "any".
std::optional<QAbstractSocket::NetworkLayerProtocol> familyOf(const QString& address)
{
    if (address == QLatin1String("any"))
        return std::nullopt;
    const auto subnet = QHostAddress::parseSubnet(address);
    return (address.contains(QLatin1Char('/')) ? subnet.first : QHostAddress(address)).protocol();
}

} // namespace

QStringList parseRuleset(const QString& text, const QString& source, bool isMain)
{
    QStringList kept;
    const auto lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto line = lines[i];
        if (const auto hash = line.indexOf(QLatin1Char('#')); hash >= 0)
            line.truncate(hash);
        const auto pieces = tokens(line);
        if (pieces.isEmpty() || pieces.first() == QLatin1String("scrub-anchor")
            || (isMain && kIgnoredInMain.contains(pieces.first())))
            continue;
        const bool reference = isMain && isAnchorReference(pieces);
        const auto rule = reference ? std::nullopt : RuleParser(pieces).parse();
        if (!reference && !rule)
            throw Failure{source + QLatin1Char(':') + QString::number(i + 1) + QStringLiteral(": syntax error")};
        // One program refused fails nothing else: the block and the other programs still load.
        if (rule && isRefusedProgram(*rule)) {
            printError(source + QLatin1Char(':') + QString::number(i + 1)
                       + QStringLiteral(": program left out, it would let out more than one application"));
            continue;
        }
        kept.append(pieces.join(QLatin1Char(' ')));
    }
    return kept;
}

std::optional<Rule> ruleOf(const QString& line)
{
    const auto pieces = tokens(line);
    if (isAnchorReference(pieces)) {
        Rule rule;
        rule.anchor = unquoted(pieces[1]);
        return rule;
    }
    const auto rule = RuleParser(pieces).parse();
    if (!rule)
        throw Failure{QStringLiteral("pfctl: the kept state holds a rule it cannot read: ") + line};
    if (isRefusedProgram(*rule))
        return std::nullopt;
    return rule;
}

QStringList withAddresses(const QStringList& lines)
{
    QStringList names;
    for (const auto& line : lines) {
        const auto rule = RuleParser(tokens(line)).parse();
        if (!rule)
            continue; // an anchor reference
        for (const auto* endpoint : {&rule->from, &rule->to})
            if (RuleAddresses::isName(endpoint->address) && !names.contains(endpoint->address))
                names.append(endpoint->address);
    }
    if (names.isEmpty())
        return lines;
    const auto found = RuleAddresses::lookUp(names, RuleAddresses::lookupLimit);
    for (const auto& name : std::as_const(names))
        if (!found.contains(name))
            throw Failure{QStringLiteral("no IP address found for ") + name};
    const auto choices = [&found](const Endpoint& endpoint) {
        return RuleAddresses::isName(endpoint.address) ? found.value(endpoint.address) : QStringList{endpoint.address};
    };
    QStringList expanded;
    for (const auto& line : lines) {
        const auto pieces = tokens(line);
        const auto rule = RuleParser(pieces).parse();
        if (!rule) { // an anchor reference
            expanded.append(line);
            continue;
        }
        for (const auto& from : choices(rule->from)) {
            for (const auto& to : choices(rule->to)) {
                const auto fromFamily = familyOf(from);
                const auto toFamily = familyOf(to);
                if (fromFamily && toFamily && fromFamily != toFamily)
                    continue;
                auto written = pieces;
                if (rule->from.word)
                    written[*rule->from.word] = from;
                if (rule->to.word)
                    written[*rule->to.word] = to;
                expanded.append(written.join(QLatin1Char(' ')));
            }
        }
    }
    return expanded;
}

} // namespace Pf
