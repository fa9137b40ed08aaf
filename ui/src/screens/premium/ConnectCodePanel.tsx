import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { observer } from "mobx-react-lite";
import { useEffect, useReducer, useRef } from "react";
import { ActivityIndicator, StyleSheet, View } from "react-native";

import { ThemedButton } from "@/components/ThemedButton";
import { ThemedText } from "@/components/ThemedText";
import type { ConnectCodeStatus, ConnectCodeStore } from "@/stores/ConnectCodeStore";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import type { ColorRole } from "@/theme/colors";
import { IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";
import { formatTime } from "@/utils/localeFormat";
import { monotonicNow, setLongTimeout } from "@/vpn/longTimer";

const STATUS_TEXTS: Record<ConnectCodeStatus, { key: string; color: ColorRole }> = {
  pending: { key: "premium.waitingForPayment", color: "textSecondary" },
  connected: { key: "premium.paymentSuccessful", color: "primary" },
  expired: { key: "premium.codeExpired", color: "primary" },
  invalid: { key: "premium.invalidCode", color: "primary" },
};

/**
 * Renders again just after the current code expires: the clock is not observable. The
 * code's lifetime runs on the monotonic clock, and so does the wait.
 */
function useRenderAtExpiry(store: ConnectCodeStore): void {
  const [, renderAgain] = useReducer((n: number) => n + 1, 0);
  // A new code comes with a new expiry.
  const { expiresAt } = store;
  useEffect(() => {
    const left = store.msUntilExpiry;
    if (!expiresAt || left === null || left < 0) return;
    return setLongTimeout(renderAgain, left + 1, monotonicNow);
  }, [store, expiresAt]);
}

/**
 * The current connect code, its status while the website is awaited, and a way out.
 * `onShown` runs once the panel of a code has its place on the screen.
 */
export const ConnectCodePanel = observer(function ConnectCodePanel({
  onShown,
}: {
  onShown(): void;
}) {
  const { connectCode } = useRootStore();
  const i18n = useI18n();
  const { colors } = useTheme();
  const { code, status, expiresAt, isPolling } = connectCode;
  const shownCode = useRef<string | null>(null);
  useRenderAtExpiry(connectCode);
  if (!code) return null;
  const placed = () => {
    if (shownCode.current === code) return;
    shownCode.current = code;
    onShown();
  };
  // Past its expiry the code is of no use, whatever the service said of it last.
  const expired = connectCode.isExpired;
  const shownStatus: ConnectCodeStatus | null = expired ? "expired" : status;
  const shown = shownStatus ? STATUS_TEXTS[shownStatus] : null;
  return (
    <View
      style={[styles.panel, { backgroundColor: colors.backgroundSecondary }]}
      testID="connect-code-panel"
      onLayout={placed}
    >
      <View style={styles.row}>
        <MaterialIcons name="qr-code-2" size={IconSize.X7} color={colors.textPrimary} />
        <ThemedText fontFamily="semiBold" testID="connect-code">
          {i18n.t("premium.connectCode", { code })}
        </ThemedText>
      </View>
      <View style={styles.row}>
        {isPolling ? <ActivityIndicator size="small" color={colors.textSecondary} /> : null}
        {shown ? (
          <ThemedText color={shown.color} testID="connect-code-status">
            {i18n.t(shown.key)}
          </ThemedText>
        ) : null}
      </View>
      {expiresAt && !expired ? (
        <ThemedText size="F12" color="textTertiary">
          {i18n.t("premium.expires", { time: formatTime(expiresAt, i18n.currentLanguage) })}
        </ThemedText>
      ) : null}
      <ThemedButton
        variant="text"
        testID="connect-code-cancel"
        onPress={() => connectCode.reset()}
        style={styles.cancel}
      >
        <ThemedText color="textSecondary">{i18n.t("common.cancel")}</ThemedText>
      </ThemedButton>
    </View>
  );
});

const styles = StyleSheet.create({
  panel: { padding: Spacing.X8, borderRadius: Spacing.X6, gap: Spacing.X4 },
  row: { flexDirection: "row", alignItems: "center", gap: Spacing.X4 },
  cancel: { alignSelf: "center" },
});
