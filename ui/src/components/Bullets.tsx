import { StyleSheet, View } from "react-native";

import { Spacing } from "@/theme/scales";

import { ThemedText } from "./ThemedText";

/** Lines of text, each after a bullet. */
export function Bullets({ items }: { items: string[] }) {
  return (
    <View style={styles.list}>
      {items.map((item) => (
        <ThemedText key={item} size="F12" color="textSecondary">
          {`• ${item}`}
        </ThemedText>
      ))}
    </View>
  );
}

const styles = StyleSheet.create({ list: { gap: Spacing.X2 } });
