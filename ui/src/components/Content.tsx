import { LinearGradient } from "expo-linear-gradient";
import type { ReactNode, Ref } from "react";
import {
  Platform,
  ScrollView,
  StyleSheet,
  View,
  type StyleProp,
  type ViewStyle,
} from "react-native";

import { Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

export interface ContentProps {
  scroll?: boolean;
  style?: StyleProp<ViewStyle>;
  testID?: string;
  /** The scroll view, for a screen that scrolls something into view. */
  scrollRef?: Ref<ScrollView>;
  children?: ReactNode;
}

export function Content({ scroll = false, style, testID, scrollRef, children }: ContentProps) {
  const { colors } = useTheme();
  const padding: ViewStyle = {
    paddingTop: Spacing.X8,
    paddingHorizontal: Spacing.X8,
    paddingBottom: Platform.OS === "web" ? Spacing.X8 : Spacing.X24,
  };
  return (
    <View style={styles.fill} testID={testID}>
      <LinearGradient
        pointerEvents="none"
        colors={["transparent", colors.backgroundPrimary]}
        style={styles.fade}
      />
      {scroll ? (
        <ScrollView ref={scrollRef} style={[styles.fill, style]} contentContainerStyle={padding}>
          {children}
        </ScrollView>
      ) : (
        <View style={[styles.fill, padding, style]}>{children}</View>
      )}
    </View>
  );
}

const styles = StyleSheet.create({
  fill: { flex: 1, width: "100%" },
  fade: { position: "absolute", left: 0, right: 0, bottom: 0, height: 80 },
});
