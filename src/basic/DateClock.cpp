/*
 * Implements the clock and date functions the header declares. Calendar fields become day counts
 * from 1970 through DaysFromCivil and come back through CivilFromDays; a date-time is that count
 * plus kUnixEpochDays, with the time of day as the fraction. Packed dates keep year, month and day
 * in bit fields, and DayNumber clamps their tolerated day 0, month 0 and overlong days before any
 * distance is taken. "Now" comes from the installed clock (g_clock, else the system clock), passes
 * through UtcToLocal, and feeds TodayPacked and SecondsOfDay. Parsing and formatting share
 * g_format, which Format() fills from the locale on first use unless SetDateFormat ran first.
 */
#include "basic/DateClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"

namespace {

// Date-time of 1970-01-01, the C library's epoch.
constexpr double kUnixEpochDays = 25569.0;
constexpr std::int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date; months and days outside their
// ranges carry over. (H. Hinnant's days_from_civil.)
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March so that February, with its leap day, is the last month; January
  // and February belong to the year before. For 2024-01-15, y becomes 2023.
  y -= m <= 2;
  // Floor division, so negative years still fall into an era that starts at a multiple of 400.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day within the March-based year: (153*mp+2)/5 is the first day of month mp counted from March.
  // mp 1 (April) gives 31 and mp 2 (May) gives 61.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Check with 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 -
  // 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970-01-01, and a negative z gives a date before it.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  // Floor division for negative day counts, as in DaysFromCivil.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March, so mp 10 and 11 are January and February, and the year after the
  // March-based one is added back below.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Any month outside 1..12, month 0 included, takes the default and counts 31 days.
int DaysInYearMonth(int year, int month) {
  switch (month) {
    case 2: return IsLeapYear(year) ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    default: return 31;
  }
}

// Day number of a stored value for distances: day 0 / month 0 count as 1, a month above
// 12 as December and a day past the month's end as its last day. Monotone in the packed
// value, so distances agree with the calendar order of the values.
std::int64_t DayNumber(TPackedDate date) {
  const int y = PackedYear(date);
  const int m = std::clamp(PackedMonth(date), 1, 12);
  // A tolerated 2025-02-31 clamps to 2025-02-28, so it lies one day before 2025-03-01 and never
  // after it.
  const int d = std::clamp(PackedDay(date), 1, DaysInYearMonth(y, m));
  return DaysFromCivil(y, m, d);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a text of decimal digits only (at most 9), else `fallback`.
int DigitsValue(const std::string& s, int fallback) {
  // At most nine digits, so v stays below 1,000,000,000 and fits an int. An empty text gives the
  // fallback.
  if (s.empty() || s.size() > 9) return fallback;
  int v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return fallback;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string FourDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", v);
  return buf;
}

// --- clock ---------------------------------------------------------------------------

TSystemClock& SystemClock() {
  // Made on the first call, so Clock() works before anything is installed.
  static TSystemClock clock;
  return clock;
}

// Null selects the system clock; see Clock().
std::atomic<IClock*> g_clock{nullptr};

// --- date format ---------------------------------------------------------------------

enum class TFormatter { DayMonthYear, MonthDayYear, YearMonthDay, Iso };

// chosen stays false until ApplyDateFormat runs, which tells Format() to read the locale first.
// The defaults are day first with '.'.
struct TDateFormatState {
  bool chosen = false;
  std::string text;
  char order = 'D';
  char separator = '.';
  TFormatter formatter = TFormatter::DayMonthYear;
};

TDateFormatState g_format;

void ApplyDateFormat(const std::string& format) {
  // Starts from the defaults, so a format that names no '-' or '/' gets '.' rather than the
  // previous format's separator. g_format is replaced only at the end.
  TDateFormatState s;
  s.chosen = true;
  s.text = format;
  if (format.find('-') != std::string::npos) s.separator = '-';
  // '/' is checked after '-', so a format holding both gets '/'.
  if (format.find('/') != std::string::npos) s.separator = '/';
  // Reads format[0], so the format must not be empty (SetDateFormat and SystemShortDateFormat
  // never pass one). 'd' or 'D' means day first; any letter other than 'M' or 'Y' also leaves day
  // first. "yyyy. MM. dd." gives order 'Y', separator '.', formatter YearMonthDay.
  s.order = static_cast<char>(UpCase1252(static_cast<unsigned char>(format[0])));
  if (s.order == 'M') {
    s.formatter = TFormatter::MonthDayYear;
  } else if (s.order == 'Y') {
    // Year first with "-" is exactly ISO; with another separator the fields keep the
    // year-first order the user chose.
    s.formatter = s.separator == '-' ? TFormatter::Iso : TFormatter::YearMonthDay;
  }
  g_format = s;
}

const TDateFormatState& Format() {
  // The locale is read only on first use, so a SetDateFormat call before that wins.
  if (!g_format.chosen) ApplyDateFormat(SystemShortDateFormat());
  return g_format;
}

struct TLocaleFormat {
  const char* key;  // territory (upper case) or language (lower case)
  const char* format;
};

// Short date formats of the territories our users work in; languages stand for their
// main territory when a locale names no territory.
constexpr TLocaleFormat kTerritoryFormats[] = {
    {"DE", "dd.MM.yyyy"}, {"AT", "dd.MM.yyyy"}, {"CH", "dd.MM.yyyy"},
    {"LI", "dd.MM.yyyy"}, {"LU", "dd.MM.yyyy"}, {"PL", "dd.MM.yyyy"},
    {"CZ", "dd.MM.yyyy"}, {"SK", "dd.MM.yyyy"}, {"NO", "dd.MM.yyyy"},
    {"RU", "dd.MM.yyyy"}, {"TR", "dd.MM.yyyy"}, {"FI", "d.M.yyyy"},
    {"US", "M/d/yyyy"},   {"GB", "dd/MM/yyyy"}, {"IE", "dd/MM/yyyy"},
    {"FR", "dd/MM/yyyy"}, {"BE", "dd/MM/yyyy"}, {"IT", "dd/MM/yyyy"},
    {"ES", "dd/MM/yyyy"}, {"PT", "dd/MM/yyyy"}, {"BR", "dd/MM/yyyy"},
    {"GR", "dd/MM/yyyy"}, {"AU", "dd/MM/yyyy"}, {"NZ", "dd/MM/yyyy"},
    {"NL", "d-M-yyyy"},   {"DK", "dd-MM-yyyy"}, {"SE", "yyyy-MM-dd"},
    {"LT", "yyyy-MM-dd"}, {"CA", "yyyy-MM-dd"}, {"KR", "yyyy-MM-dd"},
    {"HU", "yyyy. MM. dd."}, {"JP", "yyyy/MM/dd"}, {"CN", "yyyy/M/d"},
};

// Reuses TLocaleFormat: key is a language code and format holds its territory code.
constexpr TLocaleFormat kLanguageTerritories[] = {
    {"de", "DE"}, {"en", "US"}, {"fr", "FR"}, {"it", "IT"}, {"es", "ES"}, {"pt", "PT"},
    {"nl", "NL"}, {"da", "DK"}, {"sv", "SE"}, {"nb", "NO"}, {"nn", "NO"}, {"no", "NO"},
    {"fi", "FI"}, {"pl", "PL"}, {"cs", "CZ"}, {"sk", "SK"}, {"hu", "HU"}, {"ru", "RU"},
    {"tr", "TR"}, {"el", "GR"}, {"lt", "LT"}, {"ja", "JP"}, {"zh", "CN"}, {"ko", "KR"},
};

constexpr const char* kDefaultShortDateFormat = "dd.MM.yyyy";

}  // namespace

// --- clock ---------------------------------------------------------------------------

double TSystemClock::NowUTC() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Milliseconds are truncated from the nanoseconds, not rounded.
  const long ms = ts.tv_nsec / 1000000;
  return kUnixEpochDays + static_cast<double>(ts.tv_sec) / 86400.0 +
         static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

IClock& Clock() {
  IClock* c = g_clock.load();
  return c ? *c : SystemClock();
}

void SetClock(IClock* clock) { g_clock.store(clock); }

// Keeps the pointer in force, null when the system clock was, so the destructor restores exactly
// that.
TClockScope::TClockScope(IClock& clock) : previous_(g_clock.load()) { SetClock(&clock); }
TClockScope::~TClockScope() { SetClock(previous_); }

double NowUTC() { return Clock().NowUTC(); }

namespace {

// localtime_r need not notice a changed TZ by itself, and tzset looks at the zone file
// every time: a bulk run writes thousands of history lines, each with its local time. So
// the zone is read again when TZ changed, else at most once a second (per thread: the
// history's reader converts times on a thread of its own).
void RefreshTimeZone() {
  // Per-thread state, so each thread decides for itself when to call tzset again.
  thread_local bool done = false;
  thread_local bool hadTz = false;
  thread_local std::string lastTz;
  thread_local std::chrono::steady_clock::time_point last;
  const char* tz = std::getenv("TZ");
  const auto now = std::chrono::steady_clock::now();
  // tzset is skipped only when it already ran on this thread, TZ's presence and value are
  // unchanged, and less than a second has passed.
  if (done && (tz != nullptr) == hadTz && (tz == nullptr || lastTz == tz) &&
      now - last < std::chrono::seconds(1))
    return;
  tzset();
  done = true;
  hadTz = tz != nullptr;
  lastTz = tz ? tz : "";
  last = now;
}

}  // namespace

double UtcToLocal(double utc) {
  // Beyond a few hundred thousand years the C library has nothing sensible to say.
  if (!std::isfinite(utc) || std::fabs(utc) > 1e8) return utc;
  // Whole milliseconds first: 01:00:00 must not become 00:59:59.999 and miss the change.
  const std::int64_t ms =
      std::llround((utc - kUnixEpochDays) * static_cast<double>(kMsPerDay));
  std::int64_t seconds = ms / 1000;
  // Floors toward minus infinity: -1500 ms gives -1 from the division, then -2, the second that
  // contains the instant.
  if (ms % 1000 < 0) --seconds;
  const time_t t = static_cast<time_t>(seconds);
  RefreshTimeZone();
  tm local{};
  // A conversion the C library refuses leaves the instant unchanged.
  if (!localtime_r(&t, &local)) return utc;
  // tm_gmtoff is the offset east of UTC in seconds, daylight saving included; +3600 adds 1/24 of a
  // day.
  return utc + static_cast<double>(local.tm_gmtoff) / 86400.0;
}

double NowLocal() { return UtcToLocal(NowUTC()); }

TPackedDate TodayPacked() { return DateTimeToPacked(NowLocal()); }

int SecondsOfDay() {
  const TDateTimeParts p = DecodeDateTime(NowLocal());
  return p.hour * 3600 + p.minute * 60 + p.second;
}

// --- date-time values ----------------------------------------------------------------

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond) {
  // Date and time are encoded separately and then added; out-of-range months and days carry over
  // through DaysFromCivil. EncodeDateTime(1970, 1, 1) gives 25569.
  const double days = static_cast<double>(DaysFromCivil(year, month, day)) + kUnixEpochDays;
  const double ms = ((static_cast<double>(hour) * 60 + minute) * 60 + second) * 1000 +
                    millisecond;
  return days + ms / static_cast<double>(kMsPerDay);
}

TDateTimeParts DecodeDateTime(double dateTime) {
  TDateTimeParts p;
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 1e8) return p;
  // Rounding to whole milliseconds first keeps a value a hair below a full second from showing
  // .999.
  const std::int64_t total = std::llround(dateTime * static_cast<double>(kMsPerDay));
  std::int64_t days = total / kMsPerDay;
  std::int64_t ms = total % kMsPerDay;
  // For dates before day 0, a negative remainder is moved into the previous day so the time fields
  // stay positive: -0.25 gives 1899-12-29 18:00.
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
  CivilFromDays(days - static_cast<std::int64_t>(kUnixEpochDays), p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

TPackedDate DateTimeToPacked(double dateTime) {
  const TDateTimeParts p = DecodeDateTime(dateTime);
  return PackDate(p.year, p.month, p.day);
}

double PackedToDateTime(TPackedDate date) {
  // The value 0 means "no date" and maps to 0, not to a clamped date of year 0.
  if (date == 0) return 0;
  return static_cast<double>(DayNumber(date)) + kUnixEpochDays;
}

// --- packing and calendar ------------------------------------------------------------

TPackedDate PackDate(int year, int month, int day) {
  // The year takes the upper 16 bits and month and day 8 bits each. 2024-03-05 packs as
  // (2024<<16)|(3<<8)|5, so later dates give larger values.
  const std::uint32_t v = (static_cast<std::uint32_t>(year) << 16) |
                          ((static_cast<std::uint32_t>(month) & 0xFF) << 8) |
                          (static_cast<std::uint32_t>(day) & 0xFF);
  return static_cast<TPackedDate>(v);
}

int PackedYear(TPackedDate date) { return date >> 16; }
int PackedMonth(TPackedDate date) { return (date >> 8) & 0xFF; }
int PackedDay(TPackedDate date) { return date & 0xFF; }

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(TPackedDate date) {
  return DaysInYearMonth(PackedYear(date), PackedMonth(date));
}

void FixCentury(TPackedDate& date) {
  const int y = PackedYear(date);
  if (y >= 1900 && y <= 1910) date = PackDate(y + 100, PackedMonth(date), PackedDay(date));
}

TPackedDate NextDay(TPackedDate date) {
  const int y = PackedYear(date), m = PackedMonth(date), d = PackedDay(date);
  // Day 0 or month 0 has no neighbour, so the value comes back unchanged.
  if (d == 0 || m == 0) return date;
  if (d + 1 <= DaysInMonth(date)) return PackDate(y, m, d + 1);
  // On a month's last day, December and any month above 12 move to January 1 of the next year.
  if (m >= 12) return PackDate(y + 1, 1, 1);
  return PackDate(y, m + 1, 1);
}

TPackedDate PrevDay(TPackedDate date) {
  const int y = PackedYear(date), m = PackedMonth(date), d = PackedDay(date);
  if (d == 0 || m == 0) return date;
  if (d > 1) return PackDate(y, m, d - 1);
  if (m == 1) return PackDate(y - 1, 12, 31);
  // Day 1 moves to the previous month's last day: 2024-03-01 gives 2024-02-29.
  return PackDate(y, m - 1, DaysInYearMonth(y, m - 1));
}

int PackedDaysBetween(TPackedDate a, TPackedDate b) {
  // A missing date on either side gives 0 rather than a distance to year 0.
  if (a == 0 || b == 0) return 0;
  const std::int64_t diff = DayNumber(a) - DayNumber(b);
  return static_cast<int>(diff < 0 ? -diff : diff);
}

// --- date format ---------------------------------------------------------------------

void SetDateFormat(const std::string& format) {
  if (format.empty()) {
    // Reads g_format directly, not Format(), so the locale is not read only to be replaced.
    if (g_format.chosen) return;
    ApplyDateFormat("dd/mm/yyyy");
    return;
  }
  ApplyDateFormat(format);
}

std::string DateFormatText() { return Format().text; }
char DateOrder() { return Format().order; }
char DateSeparator() { return Format().separator; }

// "de_CH@euro" gives language "de" and territory "CH", and so "dd.MM.yyyy". A bare "en" takes
// territory "US" and gives "M/d/yyyy". A name with neither a known territory nor a known language
// gets the default.
std::string ShortDateFormatForLocale(const std::string& localeName) {
  // language[_territory][.codeset][@modifier]
  std::string name = localeName.substr(0, localeName.find_first_of(".@"));
  const std::size_t us = name.find('_');
  std::string language = AnsiLowerCase(name.substr(0, us));
  std::string territory = us == std::string::npos ? "" : AnsiUpperCase(name.substr(us + 1));
  if (territory.empty()) {
    for (const auto& lt : kLanguageTerritories) {
      if (language == lt.key) territory = lt.format;
    }
  }
  for (const auto& tf : kTerritoryFormats) {
    if (territory == tf.key) return tf.format;
  }
  return kDefaultShortDateFormat;
}

std::string SystemShortDateFormat() {
  // The C library's order of precedence for the time category.
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty value is skipped like an unset one.
    if (v && *v) return ShortDateFormatForLocale(v);
  }
  return kDefaultShortDateFormat;
}

TPackedDate StrToPackedDate(const std::string& text) {
  std::string s = Trim(text);
  if (s == "#") return TodayPacked();
  // Only the first 15 characters are read.
  if (s.size() > 15) s.resize(15);
  std::size_t n = 0;
  // Each ',', '-' or '/' becomes '.', and the text is cut at the first other non-digit, so
  // "5-3-2024 10:00" is read as "5.3.2024".
  for (; n < s.size(); ++n) {
    const char c = s[n];
    if (c == ',' || c == '-' || c == '/') {
      s[n] = '.';
    } else if (c != '.' && !IsDigit(c)) {
      break;
    }
  }
  s.resize(n);
  // 1-based character, '\0' outside the text.
  auto at = [&s](std::size_t pos) { return pos >= 1 && pos <= s.size() ? s[pos - 1] : '\0'; };

  // Pads one-digit fields: "1.2.08" becomes "01.2.08", then "01.02.08" below, and then
  // "01.02.2008" because the year is added.
  if (at(2) == '.') s.insert(0, "0");
  if (at(3) == '.') {
    if (at(5) == '.') s.insert(3, "0");
    if (at(6) == '.') {
      if (s.size() == 6) {
        // A text such as "12.3." (which becomes "12.03.") gets the current local year.
        s += FourDigits(PackedYear(TodayPacked()));
      } else if (s.size() == 8) {
        const int yy = DigitsValue(s.substr(6, 2), -1);
        // Two-digit years 00 to 80 are read as 20xx, 81 to 99 as 19xx.
        s.insert(6, yy >= 0 && yy < 81 ? "20" : "19");
      }
    }
  }
  // Only DD.MM.YYYY or YYYY.MM.DD shapes go on; "2008-1-5" is padded by no rule and gives 0.
  if (s.size() != 10) return 0;

  int day, month, year;
  if (at(3) == '.') {
    if (at(6) != '.') return 0;
    // An unreadable day must not pass as day 0, hence the different fallbacks.
    const bool monthFirst = Format().order == 'M';
    // Day and month swap fields only for month-first order; a year-first format still reads a
    // day-first text as day.month.year.
    day = DigitsValue(s.substr(monthFirst ? 3 : 0, 2), -1);
    month = DigitsValue(s.substr(monthFirst ? 0 : 3, 2), 0);
    year = DigitsValue(s.substr(6, 4), 0);
  } else {
    // Year-first text needs its first '.' at index 4 and another at index 7.
    if (s.find('.') != 4 || at(8) != '.') return 0;
    year = DigitsValue(s.substr(0, 4), 0);
    month = DigitsValue(s.substr(5, 2), 0);
    day = DigitsValue(s.substr(8, 2), -1);
  }
  // Day 0 passes here, since stored values hold it. StrToTypedDate rejects it.
  if (day < 0 || day > 31 || month < 1 || month > 12 || year < 1000 || year > 2100) return 0;
  return PackDate(year, month, day);
}

TPackedDate StrToTypedDate(const std::string& text) {
  const TPackedDate date = StrToPackedDate(text);
  // Rejects day 0 and days past the month's end: 29.02.2025 gives 0, while 29.02.2024 passes.
  if (date == 0 || PackedDay(date) < 1 || PackedDay(date) > DaysInMonth(date)) return 0;
  return date;
}

std::string PackedDateToIsoStr(TPackedDate date) {
  if (date <= 0) return "";
  return FourDigits(PackedYear(date)) + "-" + TwoDigits((date >> 8) & 0x0F) + "-" +
         TwoDigits(date & 0x1F);
}

std::string PackedDateToStr(TPackedDate date) {
  if (date <= 0) return "";
  const TDateFormatState& f = Format();
  const std::string sep(1, f.separator);
  const std::string y = FourDigits(PackedYear(date));
  const std::string m = TwoDigits((date >> 8) & 0x0F);
  const std::string d = TwoDigits(date & 0x1F);
  switch (f.formatter) {
    case TFormatter::MonthDayYear: return m + sep + d + sep + y;
    case TFormatter::YearMonthDay: return y + sep + m + sep + d;
    // Iso is chosen only for year first with '-', so it matches YearMonthDay with that separator.
    case TFormatter::Iso: return PackedDateToIsoStr(date);
    case TFormatter::DayMonthYear: break;
  }
  return d + sep + m + sep + y;
}

// Fields are taken by position only (characters 0-3, 5-6, 8-9), without checking for digits. The
// order decides, not the formatter, so year first with '-' matches Iso.
std::string IsoDateToLocalStr(const std::string& text) {
  if (text.size() < 10) return "";
  const TDateFormatState& f = Format();
  const std::string sep(1, f.separator);
  const std::string y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
  if (f.order == 'M') return m + sep + d + sep + y;
  if (f.order == 'Y') return y + sep + m + sep + d;
  return d + sep + m + sep + y;
}

void AddDateFormatChoices(std::vector<std::string>& choices) {
  // The first two choices use the current separator; the ISO choice always uses '-'.
  const std::string sep(1, Format().separator);
  choices.push_back("DD" + sep + "MM" + sep + "YYYY");
  choices.push_back("MM" + sep + "DD" + sep + "YYYY");
  choices.push_back("YYYY-MM-DD");
}

bool StrToHourMin(const std::string& text, int& hours, int& minutes) {
  hours = 0;
  minutes = 0;
  // The first ',', '.' or ':' splits hours from minutes. "7:05" gives 7 and 5, while "7:5" fails
  // because the minutes need two digits.
  const std::size_t cut = text.find_first_of(",.:");
  if (cut == std::string::npos) return false;
  const std::string h = Trim(text.substr(0, cut));
  const std::string m = Trim(text.substr(cut + 1));
  if (h.empty() || h.size() > 2 || m.size() != 2) return false;
  // Digits only: a text such as "ab:cd" is no time of day, not midnight.
  const int hv = DigitsValue(h, -1), mv = DigitsValue(m, -1);
  if (hv < 0 || hv > 23 || mv < 0 || mv > 59) return false;
  hours = hv;
  minutes = mv;
  return true;
}
