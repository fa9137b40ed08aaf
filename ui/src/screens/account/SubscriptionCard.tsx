import { observer } from "mobx-react-lite";
import { StyleSheet, View } from "react-native";

import type { Subscription } from "@/account/schemas";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";
import { withAlpha } from "@/theme/withAlpha";
import { formatShortDate } from "@/utils/localeFormat";

import { SUBSCRIPTION_BADGES } from "./subscriptionBadge";

const DATE_LINES = [
  ["start", "account.started"],
  ["next_payment", "account.nextPayment"],
  ["cancelled", "account.cancelled"],
  ["end", "account.ends"],
] as const;

/** One subscription: its product, status badge, connections and dates. */
export const SubscriptionCard = observer(function SubscriptionCard({
  subscription,
}: {
  subscription: Subscription;
}) {
  const i18n = useI18n();
  const { colors } = useTheme();
  const { product, date, status } = subscription;
  const badge = SUBSCRIPTION_BADGES[status];
  const badgeColor = colors[badge?.color ?? "textSecondary"];
  return (
    <View
      style={[styles.card, { backgroundColor: colors.backgroundSecondary }]}
      testID="subscription-card"
    >
      <View style={styles.top}>
        <ThemedText fontFamily="semiBold" size="F16" style={styles.name}>
          {product?.name ?? i18n.t("account.unknownProduct")}
        </ThemedText>
        <View style={[styles.badge, { backgroundColor: withAlpha(badgeColor, "20") }]}>
          <ThemedText size="F11" fontFamily="semiBold" style={{ color: badgeColor }}>
            {badge ? i18n.t(badge.key) : status}
          </ThemedText>
        </View>
      </View>
      {product ? (
        <ThemedText size="F12" color="textSecondary">
          {i18n.t("account.connections", { count: product.connections })}
        </ThemedText>
      ) : null}
      {DATE_LINES.map(([field, key]) => {
        const text = date[field];
        // A text that is no date says nothing of the subscription.
        const shown = text === null ? null : formatShortDate(text, i18n.currentLanguage);
        if (shown === null) return null;
        return (
          <ThemedText key={field} size="F12" color="textTertiary">
            {i18n.t(key, { date: shown })}
          </ThemedText>
        );
      })}
    </View>
  );
});

const styles = StyleSheet.create({
  card: { padding: Spacing.X8, borderRadius: Spacing.X6, gap: Spacing.X3 },
  top: { flexDirection: "row", alignItems: "center", gap: Spacing.X4 },
  name: { flex: 1 },
  badge: { paddingHorizontal: Spacing.X4, paddingVertical: Spacing.X1, borderRadius: Spacing.X4 },
});
