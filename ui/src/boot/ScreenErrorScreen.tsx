import { StyleSheet, View } from "react-native";

import { Header, HeaderSpacer } from "@/chrome/Header";
import { ThemedButton } from "@/components/ThemedButton";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { Spacing } from "@/theme/scales";

/**
 * Shown in place of one screen that failed to render: the rest of the page runs on. A
 * screen pushed onto its tab's stack keeps a header to go back; every screen can be
 * rendered again, and the tab bar leads to the others.
 */
export function ScreenErrorScreen({
  message,
  back,
  onRetry,
}: {
  message: string;
  back: boolean;
  onRetry(): void;
}) {
  const { t } = useI18n();
  return (
    <View style={styles.fill} testID="screen-error">
      {back ? <Header /> : <HeaderSpacer />}
      <View style={styles.body}>
        <ThemedText color="textError" style={styles.message} selectable>
          {`An error occurred: ${message}`}
        </ThemedText>
        <ThemedButton variant="secondary" onPress={onRetry} testID="screen-error-retry">
          <ThemedText>{t("common.retry")}</ThemedText>
        </ThemedButton>
      </View>
    </View>
  );
}

const styles = StyleSheet.create({
  fill: { flex: 1 },
  body: {
    flex: 1,
    alignItems: "center",
    justifyContent: "center",
    padding: Spacing.X10,
    gap: Spacing.X8,
  },
  message: { textAlign: "center" },
});
