import { StyleSheet, View } from "react-native";

import { WindowChrome } from "@/chrome/WindowChrome";
import { ThemedText } from "@/components/ThemedText";
import { darkColors } from "@/theme/colors";
import { Spacing } from "@/theme/scales";

/**
 * Shown when the page's root fails to render. It keeps the window's close
 * control, so a broken page never leaves a frameless window that cannot be closed.
 */
export function RootErrorScreen({ message }: { message: string }) {
  return (
    <View style={styles.fill} testID="root-error">
      <WindowChrome hasBack={false} />
      <ThemedText color="textError" style={styles.message} selectable>
        {`An error occurred: ${message}`}
      </ThemedText>
    </View>
  );
}

const styles = StyleSheet.create({
  fill: {
    flex: 1,
    alignItems: "center",
    justifyContent: "center",
    padding: Spacing.X10,
    backgroundColor: darkColors.backgroundPrimary,
  },
  message: { textAlign: "center" },
});
