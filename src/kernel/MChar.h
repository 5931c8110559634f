#pragma once
// MChar: one UTF-16 code unit, the character type of every MStringT<N>, with the
// diacritics table that comparisons, searches and the ASCII conversion share, and the
// character filters of text entry (MCharFilter).
//
// All class-level data here is constant after loading: any thread may read it.

// One UTF-16 code unit. Trivial and two bytes wide, so strings store it as a plain array;
// it converts to and from unsigned short freely.
struct MChar {
  unsigned short m_Code;

  MChar() = default;
  constexpr MChar(unsigned short code) : m_Code(code) {}
  constexpr operator unsigned short() const { return m_Code; }

  // [any-thread] The character without its diacritics: the first code point of its
  // canonical decomposition when it has one of two or more code points, else itself.
  // Characters below 192 are returned without a lookup.
  MChar GetWithoutDiacritics() const;

  // [any-thread] The value 0 to 15 of a hexadecimal digit (0-9, A-F, a-f).
  // Throws MException "Invalid character to be converted to a number." for anything else.
  unsigned char ConvertHexaToNumber() const;

  // ASCII case folding: only A to Z change.
  constexpr MChar GetLowerCase() const { return (m_Code >= 'A' && m_Code <= 'Z') ? MChar(m_Code + 32) : *this; }

  struct DiacriticsPair {
    unsigned short m_Character;
    unsigned short m_Base;
  };
  static constexpr int kDiacriticsCount = 988;
  // Sorted by m_Character; keys run from U+00C0 to U+FB4E.
  static const DiacriticsPair RemoveDiacriticsTab[kDiacriticsCount];
  // The digits numbers are written with, upper-case letters.
  static constexpr char HexaCharacters[17] = "0123456789ABCDEF";

  // Character processors for MStringSearch::SearchT.
  struct ProcessorRemoveDiacritics {
    MChar operator()(MChar c) const { return c.GetWithoutDiacritics(); }
  };
  struct ProcessorRemoveDiacriticsLowerCase {
    MChar operator()(MChar c) const { return c.GetWithoutDiacritics().GetLowerCase(); }
  };
};
static_assert(sizeof(MChar) == 2);

// Out-of-line lookup; the inline part keeps ASCII and Latin-1 symbols to one comparison.
MChar MCharLookUpDiacritics(MChar c);

inline MChar MChar::GetWithoutDiacritics() const {
  return m_Code < 192 ? *this : MCharLookUpDiacritics(*this);
}

// Character filters: text edits and the on-screen keyboard ask one of the four constant
// instances which typed or pasted characters to accept.
struct MCharFilter {
  class Interface {
   public:
    // [any-thread] True when the character is accepted.
    virtual bool IsGoodCharacter(MChar c) const = 0;
    // [any-thread] The key groups the filter needs: 1 or 8 letter rows, 2 the digit block.
    virtual unsigned char GetCharacterMask() const = 0;

   protected:
    ~Interface() = default;
  };
  // Every character.
  class AllFilter final : public Interface {
   public:
    bool IsGoodCharacter(MChar) const override { return true; }
    unsigned char GetCharacterMask() const override { return 23; }
  };
  // Digits and the ASCII letters.
  class AlphaStrictFilter final : public Interface {
   public:
    bool IsGoodCharacter(MChar c) const override {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    unsigned char GetCharacterMask() const override { return 3; }
  };
  // Digits and the minus sign, at any position.
  class IntegerFilter final : public Interface {
   public:
    bool IsGoodCharacter(MChar c) const override { return (c >= '0' && c <= '9') || c == '-'; }
    unsigned char GetCharacterMask() const override { return 2; }
  };
  // Digits, the minus sign and both decimal separators; no exponent, no plus sign.
  class FloatFilter final : public Interface {
   public:
    bool IsGoodCharacter(MChar c) const override {
      return (c >= '0' && c <= '9') || c == '-' || c == ',' || c == '.';
    }
    unsigned char GetCharacterMask() const override { return 6; }
  };

  static const AllFilter All;
  static const AlphaStrictFilter AlphaStrict;
  static const IntegerFilter Integer;
  static const FloatFilter Float;
};
