// The three row shapes of the settings list: plain, with a value, with a switch.
import MaterialCommunityIcons from "@expo/vector-icons/MaterialCommunityIcons";
import type { ReactNode } from "react";
import { Pressable, StyleSheet, View } from "react-native";

import { ThemedText } from "@/components/ThemedText";
import type { ColorRole } from "@/theme/colors";
import { Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { badgeColours, type Rgb } from "./rowIcons";
import { WebSwitch } from "./WebSwitch";

type IconName = keyof typeof MaterialCommunityIcons.glyphMap;

export function IconBadge({ icon, rgb }: { icon: string; rgb?: Rgb }) {
  const colours = badgeColours(icon, rgb);
  return (
    <View style={[styles.badge, { backgroundColor: colours.background }]}>
      <MaterialCommunityIcons name={icon as IconName} size={18} color={colours.icon} />
    </View>
  );
}

export interface SettingsRowProps {
  icon: string;
  /** The badge colour when the icon's own is not wanted (the filter rows). */
  iconRgb?: Rgb;
  title: string;
  subtitle?: string;
  onPress?(): void;
  right?: ReactNode;
  testID?: string;
}

export function SettingsRow({
  icon,
  iconRgb,
  title,
  subtitle,
  onPress,
  right,
  testID,
}: SettingsRowProps) {
  return (
    <Pressable
      accessibilityRole="button"
      onPress={onPress}
      testID={testID}
      style={({ pressed }) => [styles.row, pressed && styles.pressed]}
    >
      <IconBadge icon={icon} rgb={iconRgb} />
      <View style={styles.texts}>
        <ThemedText size="F16" testID={testID && `${testID}-label`}>
          {title}
        </ThemedText>
        {subtitle ? (
          <ThemedText size="F10" color="textTertiary">
            {subtitle}
          </ThemedText>
        ) : null}
      </View>
      {right}
    </Pressable>
  );
}

export interface SettingsValueRowProps extends Omit<SettingsRowProps, "right"> {
  value?: string | null;
  valueColor?: ColorRole;
}

export function SettingsValueRow({
  value,
  valueColor = "textSecondary",
  ...row
}: SettingsValueRowProps) {
  return (
    <SettingsRow
      {...row}
      right={
        value ? (
          <ThemedText size="F12" color={valueColor} testID={row.testID && `${row.testID}-value`}>
            {value}
          </ThemedText>
        ) : null
      }
    />
  );
}

export interface SettingsSwitchRowProps extends Omit<SettingsRowProps, "right"> {
  value: boolean | null;
  /** Drawn before the switch (the local-network information button). */
  accessory?: ReactNode;
}

export function SettingsSwitchRow({ value, accessory, ...row }: SettingsSwitchRowProps) {
  return (
    <SettingsRow
      {...row}
      right={
        <View style={styles.right}>
          {accessory}
          <WebSwitch
            value={value ?? false}
            disabled={value === null}
            onPress={row.onPress}
            testID={row.testID && `${row.testID}-switch`}
          />
        </View>
      }
    />
  );
}

/** A titled group of rows. */
export function SettingsSection({
  title,
  onTitlePress,
  children,
  testID,
}: {
  title: string;
  onTitlePress?(): void;
  children: ReactNode;
  testID?: string;
}) {
  const { colors } = useTheme();
  const heading = (
    <ThemedText
      size="F12"
      color="textTertiary"
      fontFamily="semiBold"
      style={styles.sectionTitle}
      testID={testID && `${testID}-heading`}
    >
      {title}
    </ThemedText>
  );
  return (
    <View style={styles.section} testID={testID}>
      {onTitlePress ? (
        <Pressable onPress={onTitlePress} testID={testID && `${testID}-title`}>
          {heading}
        </Pressable>
      ) : (
        heading
      )}
      <View style={[styles.card, { backgroundColor: colors.backgroundSecondary }]}>{children}</View>
    </View>
  );
}

const styles = StyleSheet.create({
  badge: {
    width: 32,
    height: 32,
    borderRadius: 8,
    alignItems: "center",
    justifyContent: "center",
  },
  row: {
    flexDirection: "row",
    alignItems: "center",
    gap: Spacing.X8,
    paddingHorizontal: Spacing.X8,
    paddingVertical: Spacing.X6,
  },
  pressed: { opacity: 0.7 },
  texts: { flex: 1, gap: Spacing.X1 },
  right: { flexDirection: "row", alignItems: "center", gap: Spacing.X6 },
  section: { marginBottom: Spacing.X12 },
  sectionTitle: { marginBottom: Spacing.X4, marginLeft: Spacing.X4, textTransform: "uppercase" },
  card: { borderRadius: Spacing.X8, overflow: "hidden" },
});
