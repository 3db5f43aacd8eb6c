/*
 * Builds the JSON answers that every route file shares: successes carry "ok": true merged into the
 * caller's members, and refusals carry "ok": false with "msg". It also reads one string from a
 * request body and builds the image download path.
 */
#include "stand_in_routes.h"

HttpResponse okAnswer(QJsonObject members)
{
    // Overwrites any "ok" member the caller passed.
    members.insert(QStringLiteral("ok"), true);
    return HttpResponse::json(200, members);
}

HttpResponse refusal(int status, const QString& message)
{
    return HttpResponse::json(status, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("msg"), message}});
}

QString bodyText(const RouteContext& context, const char* key)
{
    return context.body.value(QLatin1String(key)).toString();
}

QString updateImagePath(const QString& version)
{
    return QStringLiteral("/downloads/Velmorand-") + version + QStringLiteral(".dmg");
}
