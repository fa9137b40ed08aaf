import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { useRouter } from "expo-router";
import { observer } from "mobx-react-lite";
import type { ReactNode } from "react";
import { StyleSheet, View } from "react-native";

import { GlassView } from "@/components/GlassView";
import { LogoMark } from "@/components/LogoMark";
import { ThemedButton } from "@/components/ThemedButton";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { BorderWidth, IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { HEADER_HEIGHT } from "./windowChromeDom";
import { WindowChrome } from "./WindowChrome";

export { HEADER_HEIGHT };

export interface HeaderProps {
  back?: boolean;
  logo?: boolean;
  title?: string;
  centerContent?: ReactNode;
  children?: ReactNode;
}

export const Header = observer(function Header({
  back = true,
  logo = false,
  title,
  centerContent,
  children,
}: HeaderProps) {
  const { mode, colors } = useTheme();
  const router = useRouter();
  const { t } = useI18n();
  let center: ReactNode = null;
  if (centerContent) center = centerContent;
  else if (logo) center = <LogoMark width={120} />;
  else if (title)
    center = (
      <ThemedText fontFamily="bold" size="F20">
        {title}
      </ThemedText>
    );

  return (
    <>
      <WindowChrome hasBack={back} />
      <GlassView
        intensity={80}
        testID="header-bar"
        style={[
          styles.bar,
          {
            borderBottomColor:
              mode === "dark" ? "rgba(255, 255, 255, 0.05)" : "rgba(0, 0, 0, 0.08)",
          },
        ]}
      >
        <View style={styles.row}>
          <View style={[styles.slot, styles.left]}>
            {back ? (
              <ThemedButton
                variant="text"
                accessibilityRole="button"
                accessibilityLabel={t("common.goBack")}
                onPress={() => router.back()}
              >
                <MaterialIcons name="chevron-left" size={IconSize.X5} color={colors.textPrimary} />
              </ThemedButton>
            ) : null}
          </View>
          <View style={[styles.slot, styles.center]}>{center}</View>
          <View style={[styles.slot, styles.right]}>{children}</View>
        </View>
      </GlassView>
    </>
  );
});

/** As high as the header, for screens whose content starts below it. */
export function HeaderSpacer() {
  return <View style={{ height: HEADER_HEIGHT + BorderWidth.Bold }} />;
}

const styles = StyleSheet.create({
  bar: { paddingTop: 0, borderBottomWidth: BorderWidth.Bold },
  row: {
    height: HEADER_HEIGHT,
    paddingHorizontal: Spacing.X8,
    flexDirection: "row",
    alignItems: "center",
    justifyContent: "space-between",
  },
  slot: { minHeight: IconSize.X11, justifyContent: "center" },
  left: { flex: 0.5, alignItems: "flex-start" },
  center: { flex: 1, alignItems: "center" },
  right: { flex: 0.5, alignItems: "flex-end" },
});
