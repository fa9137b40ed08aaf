// One of the picker's three lists: a button showing the current entry, and when open
// a panel under it with an optional search field, drawn above everything else.
import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { ScrollView, StyleSheet, TextInput, View, type ViewStyle } from "react-native";

import { BodyLayer } from "@/components/BodyLayer";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { IconSize, Spacing, fontSize } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";
import { fontFamilyStyles } from "@/theme/fonts";

import { filterItems, startHighlight, stepHighlight } from "./dropdownNav";
import { FlagImage } from "./FlagImage";
import type { DropdownItem, LevelModel, PickerLevel } from "./pickerModel";

const ACCENT = "#9E6B6B";
const BUTTON_HEIGHT = 42;
const ROW_HEIGHT = 32;
const LIST_MAX_HEIGHT = 192;
const PANEL_GAP = 4;
const FOCUS_DELAY_MS = 50;

const LEVEL_LOOK: Record<PickerLevel, { icon: "public" | "location-city" | "dns"; label: string }> =
  {
    country: { icon: "public", label: "vpn.location.country" },
    city: { icon: "location-city", label: "vpn.location.city" },
    server: { icon: "dns", label: "vpn.location.server" },
  };

/** The element a view renders to on the web. */
const element = (view: View | null) => view as unknown as HTMLElement | null;

export interface LocationDropdownProps {
  level: PickerLevel;
  model: LevelModel;
  open: boolean;
  onToggle(): void;
  onClose(): void;
  onChoose(value: string): void;
}

export function LocationDropdown({
  level,
  model,
  open,
  onToggle,
  onClose,
  onChoose,
}: LocationDropdownProps) {
  const { t } = useI18n();
  const { colors } = useTheme();
  const [search, setSearch] = useState("");
  const [highlight, setHighlight] = useState(-1);
  const [place, setPlace] = useState<ViewStyle | null>(null);
  const button = useRef<View>(null);
  const panel = useRef<View>(null);
  const searchField = useRef<TextInput>(null);
  const rowViews = useRef(new Map<number, View>());

  const rows = filterItems(model.items, search);
  const look = LEVEL_LOOK[level];
  const current = model.items.find((item) => !item.isDivider && item.value === model.value);

  const placeUnderButton = () => {
    const rect = element(button.current)?.getBoundingClientRect();
    setPlace(rect ? { top: rect.bottom + PANEL_GAP, left: rect.left, width: rect.width } : null);
  };
  // Opening starts the highlight on the current entry, with no search text.
  const toggle = () => {
    if (!open) {
      setSearch("");
      setHighlight(startHighlight(model.items, model.value));
      placeUnderButton();
    }
    onToggle();
  };
  const close = () => {
    onClose();
    element(button.current)?.focus();
  };

  // While open: the search field takes the focus, the panel follows the window's size,
  // and a mouse press outside the button and the panel closes the list.
  useEffect(() => {
    if (!open) return;
    const focus = setTimeout(() => searchField.current?.focus(), FOCUS_DELAY_MS);
    const outside = (event: MouseEvent) => {
      const target = event.target as Node;
      const inside = [button.current, panel.current].some((v) => element(v)?.contains(target));
      if (!inside) onClose();
    };
    const resized = () => {
      const rect = element(button.current)?.getBoundingClientRect();
      if (rect) setPlace({ top: rect.bottom + PANEL_GAP, left: rect.left, width: rect.width });
    };
    document.addEventListener("mousedown", outside, true);
    window.addEventListener("resize", resized);
    return () => {
      clearTimeout(focus);
      document.removeEventListener("mousedown", outside, true);
      window.removeEventListener("resize", resized);
    };
  }, [open, onClose]);

  useEffect(() => {
    const view = element(rowViews.current.get(highlight) ?? null);
    view?.scrollIntoView?.({ block: "nearest" });
  }, [highlight]);

  const choose = (item: DropdownItem | undefined) => {
    if (!item || item.isDivider) return;
    close();
    onChoose(item.value);
  };
  const onKeyDown = (event: { key: string; preventDefault(): void }) => {
    const handled = ["Enter", "Escape", "ArrowDown", "ArrowUp"].includes(event.key);
    if (!handled) return;
    event.preventDefault();
    if (!open) {
      if (event.key === "Enter" || event.key === "ArrowDown") toggle();
      return;
    }
    if (event.key === "Enter") choose(rows[highlight]);
    else if (event.key === "Escape") close();
    else setHighlight((from) => stepHighlight(rows, from, event.key === "ArrowDown" ? 1 : -1));
  };

  let content: ReactNode = rows.map((item, index) => (
    <DropdownRow
      key={`${item.value}:${index}`}
      item={item}
      current={item.value === model.value && !item.isDivider}
      highlighted={index === highlight}
      onChoose={() => choose(item)}
      onHover={() => !item.isDivider && setHighlight(index)}
      viewRef={(view) => {
        if (view) rowViews.current.set(index, view);
        else rowViews.current.delete(index);
      }}
    />
  ));
  if (rows.length === 0) {
    content = (
      <ThemedText size="F12" color="textTertiary" style={styles.empty}>
        {t("vpn.location.noResults")}
      </ThemedText>
    );
  }

  const panelView =
    open && place ? (
      <BodyLayer
        viewRef={panel}
        testID={`location-${level}-panel`}
        style={[
          styles.panel,
          place,
          { backgroundColor: colors.backgroundSecondary, borderColor: colors.border },
        ]}
      >
        {model.searchable ? (
          <TextInput
            ref={searchField}
            value={search}
            onChangeText={(text) => {
              setSearch(text);
              setHighlight(0);
            }}
            // The field keeps its key presses from the list around it: hand them on.
            onKeyPress={(event) =>
              onKeyDown({
                key: event.nativeEvent.key,
                preventDefault: () => event.preventDefault(),
              })
            }
            placeholder={t("common.search")}
            placeholderTextColor={colors.textPlaceholder}
            style={[
              styles.search,
              fontFamilyStyles.regular,
              { color: colors.textPrimary, borderColor: colors.border },
            ]}
          />
        ) : null}
        <ScrollView style={styles.list}>{content}</ScrollView>
      </BodyLayer>
    ) : null;

  return (
    <View onKeyDown={onKeyDown}>
      <View
        ref={button}
        testID={`location-${level}`}
        accessibilityRole="button"
        accessibilityState={{ expanded: open }}
        style={[
          styles.button,
          { backgroundColor: colors.backgroundSecondary, borderColor: colors.border },
        ]}
        onClick={toggle}
        tabIndex={0}
      >
        <MaterialIcons name={look.icon} size={IconSize.X5} color={colors.textTertiary} />
        <View style={styles.texts}>
          <ThemedText size="F10" color="textTertiary">
            {t(look.label)}
          </ThemedText>
          <ThemedText
            size="F14"
            fontFamily="medium"
            numberOfLines={1}
            testID={`location-${level}-value`}
          >
            {current ? (current.shortLabel ?? current.label) : "-"}
          </ThemedText>
        </View>
        <MaterialIcons
          name="expand-more"
          size={IconSize.X6}
          color={colors.textTertiary}
          style={{ transform: [{ rotate: open ? "180deg" : "0deg" }] }}
        />
      </View>
      {panelView}
    </View>
  );
}

function DropdownRow({
  item,
  current,
  highlighted,
  onChoose,
  onHover,
  viewRef,
}: {
  item: DropdownItem;
  current: boolean;
  highlighted: boolean;
  onChoose(): void;
  onHover(): void;
  viewRef(view: View | null): void;
}) {
  const { colors } = useTheme();
  if (item.isDivider) {
    return (
      <View ref={viewRef} style={styles.divider}>
        <View style={[styles.dividerLine, { backgroundColor: colors.divider }]} />
      </View>
    );
  }
  return (
    <View
      ref={viewRef}
      testID={`option-${item.isAuto ? "auto" : item.value}`}
      accessibilityRole="button"
      accessibilityState={{ selected: current }}
      style={[styles.row, highlighted ? { backgroundColor: `${ACCENT}18` } : null]}
      onClick={onChoose}
      onMouseEnter={onHover}
    >
      <View style={[styles.bar, current ? { backgroundColor: ACCENT } : null]} />
      {item.isAuto ? (
        <ThemedText size="F14" style={{ color: current ? ACCENT : colors.textTertiary }}>
          ✦
        </ThemedText>
      ) : null}
      {item.countryCode ? <FlagImage countryCode={item.countryCode} /> : null}
      <ThemedText
        size="F14"
        numberOfLines={1}
        style={[styles.rowLabel, current ? { color: ACCENT } : null]}
      >
        {item.label}
      </ThemedText>
      {current ? <MaterialIcons name="check" size={IconSize.X4} color={ACCENT} /> : null}
    </View>
  );
}

const styles = StyleSheet.create({
  button: {
    height: BUTTON_HEIGHT,
    flexDirection: "row",
    alignItems: "center",
    gap: Spacing.X5,
    paddingHorizontal: Spacing.X7,
    borderRadius: Spacing.X4,
    borderWidth: 1,
    cursor: "pointer",
  },
  texts: { flex: 1, minWidth: 0 },
  panel: {
    borderWidth: 1,
    borderRadius: Spacing.X4,
    overflow: "hidden",
    boxShadow: "0 8px 24px rgba(0, 0, 0, 0.3)",
  },
  search: {
    height: 34,
    margin: Spacing.X3,
    paddingHorizontal: Spacing.X5,
    borderWidth: 1,
    borderRadius: Spacing.X3,
    fontSize: fontSize.F14,
  },
  list: { maxHeight: LIST_MAX_HEIGHT },
  row: {
    height: ROW_HEIGHT,
    flexDirection: "row",
    alignItems: "center",
    gap: Spacing.X4,
    paddingRight: Spacing.X7,
    cursor: "pointer",
  },
  bar: { width: 3, alignSelf: "stretch", marginRight: Spacing.X2 },
  rowLabel: { flex: 1, minWidth: 0 },
  divider: { height: 9, justifyContent: "center", paddingHorizontal: Spacing.X7 },
  dividerLine: { height: StyleSheet.hairlineWidth },
  empty: { padding: Spacing.X7 },
});
