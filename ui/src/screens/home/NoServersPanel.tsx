import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { observer } from "mobx-react-lite";
import { useState } from "react";
import { ActivityIndicator, StyleSheet, View } from "react-native";

import { ThemedButton } from "@/components/ThemedButton";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import { IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";
import { pageConsole } from "@/utils/Logger";

/** In place of the picker while the account service has sent no servers. */
export const NoServersPanel = observer(function NoServersPanel() {
  const { user } = useRootStore();
  const { t } = useI18n();
  const { colors } = useTheme();
  const [retrying, setRetrying] = useState(false);

  const retry = async () => {
    setRetrying(true);
    try {
      await user.update("retry-servers");
    } catch (error) {
      pageConsole.warn("Server list refresh failed:", error);
    } finally {
      setRetrying(false);
    }
  };

  return (
    <View style={styles.panel} testID="no-servers">
      <MaterialIcons name="cloud-off" size={IconSize.X12} color={colors.textTertiary} />
      <ThemedText size="F16" fontFamily="semiBold" style={styles.centred}>
        {t("vpn.location.noServers")}
      </ThemedText>
      <ThemedText size="F12" color="textTertiary" style={styles.centred}>
        {t("vpn.location.noServersDescription")}
      </ThemedText>
      <ThemedButton
        variant="secondary"
        glass
        disabled={retrying}
        onPress={() => void retry()}
        style={[styles.retry, retrying ? styles.dimmed : null]}
        accessibilityRole="button"
        testID="no-servers-retry"
      >
        {retrying ? <ActivityIndicator size="small" color={colors.textPrimary} /> : null}
        <ThemedText size="F14" fontFamily="medium">
          {t("vpn.location.retry")}
        </ThemedText>
      </ThemedButton>
    </View>
  );
});

const styles = StyleSheet.create({
  panel: { alignItems: "center", gap: Spacing.X5, paddingVertical: Spacing.X12 },
  centred: { textAlign: "center" },
  retry: { marginTop: Spacing.X5, minWidth: 140 },
  dimmed: { opacity: 0.6 },
});
